// Annotations of the one pattern page on screen: its record, the markup shapes read out of it,
// the tool with its drawing settings, and the single delayed save that writes the page back.

import { create } from 'zustand';
import { annotationsApi } from '../api/commands';
import type { AnnotationPage, NavigationBar } from '../api/types';
import { delayedSave } from '../shell/delayedSave';
import { registerFlush } from '../shell/flush';
import { whenProjectCloses } from '../stores/projectStore';
import {
  makeShapeId,
  parseMarkupLayer,
  randomBase36,
  serializeMarkupLayer,
  type MarkupShape,
  type TextShape,
} from './markupLayer';

export type AnnotationTool = 'navigate' | 'draw' | 'text' | 'erase';
export type BarAxis = 'horizontal' | 'vertical';

export const SAVE_DELAY_MS = 500;
// A bar stored without a thickness counts as this.
export const DEFAULT_BAR_THICKNESS = 6;
// New bars take this colour; a stored colour the page cannot draw shows as it.
export const DEFAULT_BAR_COLOR = '#3b82f6';

// The text box open on the page: its place as fractions of the page box, the text typed so
// far, and the text shape taken out of the list for editing, with its place there.
export interface TextDraft {
  x: number;
  y: number;
  text: string;
  editing: { shape: TextShape; index: number } | null;
}

export interface AnnotationState {
  annotation: AnnotationPage | null;
  // Why the page's record could not be read. Its file holds markup nobody has seen: the page
  // takes no markup and nothing is saved for it.
  loadError: string | null;
  shapes: MarkupShape[];
  tool: AnnotationTool;
  strokeColor: string;
  strokeWidth: number;
  fontSize: number;
  toolOpacity: number;
  annotationsOpen: boolean;
  projectId: string | null;
  selectedBarId: string | null;
  textDraft: TextDraft | null;
  // A layer, or the pane around the layers, shows a page. The page's record, its read failure, an
  // answer on its way and a change waiting to be written belong to the page while anything shows
  // it: the first to show it loads it, the others share it. The returned function is called when
  // that one goes; the page is left with the last one.
  showPage: (patternId: string, page: number, projectId: string) => () => void;
  // Asks for a page's record; until it is answered the store holds none, and only the answer
  // for the page asked for last is installed.
  loadPage: (patternId: string, page: number, projectId: string) => void;
  // Ways out of a page whose record could not be read: read it again, or replace its file with
  // the blank record of a page never saved.
  retryPage: () => void;
  startPageOver: () => void;
  setProjectId: (projectId: string | null) => void;
  // Null forgets the record (a page whose record could not be read).
  setAnnotation: (annotation: AnnotationPage | null) => void;
  setShapes: (shapes: MarkupShape[]) => void;
  setTool: (tool: AnnotationTool) => void;
  setStrokeColor: (color: string) => void;
  setStrokeWidth: (width: number) => void;
  setFontSize: (size: number) => void;
  setToolOpacity: (opacity: number) => void;
  setAnnotationsOpen: (open: boolean) => void;
  setSelectedBarId: (id: string | null) => void;
  updateNavBar: (bar: NavigationBar) => void;
  addNavBar: (axis: BarAxis) => void;
  deleteNavBar: (id: string) => void;
  scheduleSave: () => void;
  clearAnnotation: () => void;
  // Opens or closes the annotation toolbar; closing it goes back to "navigate".
  toggleAnnotations: () => void;
  addShape: (shape: MarkupShape) => void;
  eraseShape: (id: string) => void;
  // Opens an empty text box at x, y (fractions of the page box).
  openTextBox: (x: number, y: number) => void;
  // Takes a text shape out of the list into a text box at x, y (fractions of the page box).
  editText: (id: string, x: number, y: number) => void;
  setDraftText: (text: string) => void;
  // "Done": adds the box's text as a new shape (none when blank) and closes the box.
  commitTextBox: () => void;
  // Any other way out but Escape: a new box is committed as by "Done"; an edited text keeps its
  // id, look and place with the typed text, trimmed, or comes back as it was when that text is
  // blank or unchanged.
  closeTextBox: () => void;
  // Closes the box; an edited text goes back where it was, and the page is saved.
  cancelTextBox: () => void;
}

export const initialAnnotationState = {
  annotation: null as AnnotationPage | null,
  loadError: null as string | null,
  shapes: [] as MarkupShape[],
  tool: 'navigate' as AnnotationTool,
  strokeColor: '#c2723a',
  strokeWidth: 3,
  fontSize: 24,
  toolOpacity: 1,
  annotationsOpen: false,
  projectId: null as string | null,
  selectedBarId: null as string | null,
  textDraft: null as TextDraft | null,
};

export function makeNavBarId(): string {
  return `nav-${Date.now()}-${randomBase36()}`;
}

export function barThickness(bar: NavigationBar): number {
  const thickness = (bar as { thickness?: number }).thickness;
  return typeof thickness === 'number' ? thickness : DEFAULT_BAR_THICKNESS;
}

// Counts page loads, reads again and start-overs; an answer is installed only while its request
// is the latest.
let loadRequest = 0;
// The page asked for last.
let pageAsked: { patternId: string; page: number; projectId: string } | null = null;

// The page shown and how many show it.
let viewed: { page: string; layers: number } | null = null;

// The page's markup: the list, with a text under edit back in its place until the edit ends.
function layerShapes(shapes: MarkupShape[], draft: TextDraft | null): MarkupShape[] {
  if (!draft?.editing) return shapes;
  const { shape, index } = draft.editing;
  const list = [...shapes];
  list.splice(Math.min(index, list.length), 0, shape);
  return list;
}

// Sends the page as the store holds it now; settles to whether it was written, never rejects.
function sendSave(): Promise<boolean> | undefined {
  const { annotation, shapes, textDraft, projectId } = useAnnotationStore.getState();
  if (!annotation || !projectId) return undefined;
  const record: AnnotationPage = {
    ...annotation,
    markup_layer: serializeMarkupLayer(layerShapes(shapes, textDraft)),
    updated_at: new Date().toISOString(),
  };
  return annotationsApi.save(record, projectId).then(
    () => true,
    (reason: unknown) => {
      console.error('Failed to save annotations:', reason);
      return false;
    },
  );
}

// The page's changes, until a save of them is written.
const pageSave = delayedSave(SAVE_DELAY_MS, sendSave);

// The window's close sends them, a text box still open among them.
registerFlush(() => {
  useAnnotationStore.getState().closeTextBox();
  return pageSave.flush();
});

// The page's last changes go out before another record replaces them in the store: the last try
// for them.
const leaveChanges = (): Promise<void> => {
  useAnnotationStore.getState().closeTextBox();
  return pageSave.leave();
};

function readPage(patternId: string, page: number, projectId: string): void {
  const request = ++loadRequest;
  annotationsApi.get(patternId, page, projectId).then(
    (record) => {
      if (request === loadRequest) useAnnotationStore.getState().setAnnotation(record);
    },
    (reason: unknown) => {
      // Without the page's own record nothing is drawn, and no change is saved into the file
      // of the page shown before. No tool is left waiting for a stroke the page won't take.
      console.error('Failed to load annotations:', reason);
      if (request === loadRequest) {
        useAnnotationStore.setState({ loadError: String(reason), tool: 'navigate', selectedBarId: null });
      }
    },
  );
}

export const useAnnotationStore = create<AnnotationState>()((set, get) => ({
  ...initialAnnotationState,
  showPage: (patternId, page, projectId) => {
    const key = JSON.stringify([projectId, patternId, page]);
    if (viewed === null || viewed.page !== key) {
      viewed = { page: key, layers: 0 };
      get().loadPage(patternId, page, projectId);
    }
    const view = viewed;
    view.layers += 1;
    let showing = true;
    return () => {
      if (!showing) return;
      showing = false;
      view.layers -= 1;
      if (view.layers > 0 || viewed !== view) return;
      viewed = null;
      // An answer still on its way is dropped, and the reason the page takes no markup goes with
      // it, so no way out acts on a page no longer shown.
      loadRequest += 1;
      pageAsked = null;
      if (get().loadError !== null) set({ loadError: null });
    };
  },
  loadPage: (patternId, page, projectId) => {
    // The last changes of the page shown before go out ahead of the load, which the native side
    // answers after them, so a reload of the same page reads them back.
    void leaveChanges();
    pageAsked = { patternId, page, projectId };
    set({ projectId, annotation: null, loadError: null, shapes: [], selectedBarId: null, textDraft: null });
    readPage(patternId, page, projectId);
  },
  // Both keep the reason on show until the answer: a blank page in between would pass for what
  // the file holds.
  retryPage: () => {
    if (pageAsked === null || get().loadError === null) return;
    readPage(pageAsked.patternId, pageAsked.page, pageAsked.projectId);
  },
  startPageOver: () => {
    if (pageAsked === null || get().loadError === null) return;
    const { patternId, page, projectId } = pageAsked;
    const request = ++loadRequest;
    // What the native side answers for a page never saved.
    const blank: AnnotationPage = {
      version: 1,
      pattern_id: patternId,
      page,
      navigation_bars: [],
      markup_layer: '[]',
      updated_at: new Date().toISOString(),
    };
    // A refused save keeps the reason on show; the window's notice tells of the failed write.
    annotationsApi.save(blank, projectId).then(
      () => {
        if (request === loadRequest) get().setAnnotation(blank);
      },
      (reason: unknown) => console.error('Failed to save annotations:', reason),
    );
  },
  setProjectId: (projectId) => set({ projectId }),
  setAnnotation: (annotation) =>
    set({
      annotation,
      loadError: null,
      shapes: annotation ? parseMarkupLayer(annotation.markup_layer) : [],
      selectedBarId: null,
      textDraft: null,
    }),
  setShapes: (shapes) => set({ shapes }),
  setTool: (tool) => {
    // A page whose markup can't be read takes none.
    if (get().loadError !== null && tool !== 'navigate') return;
    // A text box left open would stay on screen with no tool to close it.
    get().closeTextBox();
    set({ tool, selectedBarId: null });
  },
  setStrokeColor: (strokeColor) => set({ strokeColor }),
  setStrokeWidth: (strokeWidth) => set({ strokeWidth }),
  setFontSize: (fontSize) => set({ fontSize }),
  setToolOpacity: (toolOpacity) => set({ toolOpacity }),
  setAnnotationsOpen: (annotationsOpen) => set({ annotationsOpen }),
  setSelectedBarId: (selectedBarId) => set({ selectedBarId }),
  updateNavBar: (bar) => {
    const { annotation } = get();
    if (!annotation) return;
    set({
      annotation: {
        ...annotation,
        navigation_bars: annotation.navigation_bars.map((old) => (old.id === bar.id ? bar : old)),
      },
    });
  },
  addNavBar: (axis) => {
    const { annotation } = get();
    if (annotation) {
      const bar: NavigationBar = {
        id: makeNavBarId(),
        axis,
        position: 0.2,
        color: DEFAULT_BAR_COLOR,
        opacity: 0.4,
        thickness: DEFAULT_BAR_THICKNESS,
      };
      set({
        annotation: { ...annotation, navigation_bars: [...annotation.navigation_bars, bar] },
        selectedBarId: bar.id,
      });
    }
    get().scheduleSave();
  },
  deleteNavBar: (id) => {
    const { annotation, selectedBarId } = get();
    if (annotation) {
      set({
        annotation: {
          ...annotation,
          navigation_bars: annotation.navigation_bars.filter((bar) => bar.id !== id),
        },
        selectedBarId: selectedBarId === id ? null : selectedBarId,
      });
    }
    get().scheduleSave();
  },
  scheduleSave: pageSave.schedule,
  clearAnnotation: () => {
    void leaveChanges();
    loadRequest += 1;
    pageAsked = null;
    viewed = null;
    set({
      annotation: null,
      loadError: null,
      shapes: [],
      tool: 'navigate',
      annotationsOpen: false,
      selectedBarId: null,
      textDraft: null,
    });
  },
  toggleAnnotations: () => {
    if (get().annotationsOpen) {
      get().setTool('navigate');
      set({ annotationsOpen: false });
    } else {
      set({ annotationsOpen: true });
    }
  },
  addShape: (shape) => {
    set({ shapes: [...get().shapes, shape] });
    get().scheduleSave();
  },
  eraseShape: (id) => {
    set({ shapes: get().shapes.filter((shape) => shape.id !== id) });
    get().scheduleSave();
  },
  openTextBox: (x, y) => {
    get().cancelTextBox();
    set({ textDraft: { x, y, text: '', editing: null } });
  },
  editText: (id, x, y) => {
    const shape = get().shapes.find((other) => other.id === id);
    if (!shape || shape.type !== 'text') return;
    // Whatever is typed in an open box is kept rather than dropped; the place of the text
    // clicked is taken once that box's text is back in the list.
    get().closeTextBox();
    const { shapes } = get();
    set({
      shapes: shapes.filter((other) => other !== shape),
      textDraft: { x, y, text: shape.text, editing: { shape, index: shapes.indexOf(shape) } },
    });
  },
  setDraftText: (text) => {
    const { textDraft } = get();
    if (textDraft) set({ textDraft: { ...textDraft, text } });
  },
  commitTextBox: () => {
    const { textDraft, strokeColor, fontSize, toolOpacity } = get();
    if (!textDraft) return;
    const typed = textDraft.text.trim();
    set({ textDraft: null });
    if (typed !== '') {
      const shape: TextShape = {
        type: 'text',
        id: makeShapeId(),
        x: textDraft.x,
        y: textDraft.y,
        normalized: true,
        text: typed,
        color: strokeColor,
        fontSize,
        opacity: toolOpacity,
      };
      get().addShape(shape);
    } else if (textDraft.editing) {
      // An edited text emptied on purpose: its removal is a change of the page.
      get().scheduleSave();
    }
  },
  closeTextBox: () => {
    const { textDraft, shapes } = get();
    if (!textDraft?.editing) {
      get().commitTextBox();
      return;
    }
    const { shape } = textDraft.editing;
    const typed = textDraft.text.trim();
    // Left blank or unchanged, the text goes back as it was; storage still holds it, since saves
    // made during the edit put it in its place.
    const changed = typed !== '' && typed !== shape.text;
    const kept = changed ? { ...textDraft, editing: { ...textDraft.editing, shape: { ...shape, text: typed } } } : textDraft;
    set({ textDraft: null, shapes: layerShapes(shapes, kept) });
    if (changed) get().scheduleSave();
  },
  cancelTextBox: () => {
    const { textDraft, shapes } = get();
    if (!textDraft) return;
    set({ textDraft: null, shapes: layerShapes(shapes, textDraft) });
    if (textDraft.editing) get().scheduleSave();
  },
}));

// Test reset: initial fields and no save waiting.
export function resetAnnotationStore(): void {
  pageSave.reset();
  loadRequest = 0;
  pageAsked = null;
  viewed = null;
  useAnnotationStore.setState(initialAnnotationState);
}

// The page's record goes with its project; the drawing settings stay for the next one.
whenProjectCloses(() => {
  useAnnotationStore.getState().clearAnnotation();
  useAnnotationStore.setState({ projectId: null });
});
