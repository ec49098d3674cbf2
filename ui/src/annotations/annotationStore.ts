// Annotations of the one pattern page on screen: its record, the markup shapes read out of it,
// the tool with its drawing settings, and the single delayed save that writes the page back.

import { create } from 'zustand';
import { annotationsApi } from '../api/commands';
import type { AnnotationPage, NavigationBar } from '../api/types';
import { registerFlush } from '../shell/flush';
import { parseMarkupLayer, randomBase36, serializeMarkupLayer, type MarkupShape } from './markupLayer';

export type AnnotationTool = 'navigate' | 'draw' | 'text' | 'erase';
export type BarAxis = 'horizontal' | 'vertical';

export const SAVE_DELAY_MS = 500;
// A bar stored without a thickness counts as this.
export const DEFAULT_BAR_THICKNESS = 6;

export interface AnnotationState {
  annotation: AnnotationPage | null;
  shapes: MarkupShape[];
  tool: AnnotationTool;
  strokeColor: string;
  strokeWidth: number;
  fontSize: number;
  toolOpacity: number;
  annotationsOpen: boolean;
  projectId: string | null;
  selectedBarId: string | null;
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
}

export const initialAnnotationState = {
  annotation: null as AnnotationPage | null,
  shapes: [] as MarkupShape[],
  tool: 'navigate' as AnnotationTool,
  strokeColor: '#c2723a',
  strokeWidth: 3,
  fontSize: 24,
  toolOpacity: 1,
  annotationsOpen: false,
  projectId: null as string | null,
  selectedBarId: null as string | null,
};

export function makeNavBarId(): string {
  return `nav-${Date.now()}-${randomBase36()}`;
}

export function barThickness(bar: NavigationBar): number {
  const thickness = (bar as { thickness?: number }).thickness;
  return typeof thickness === 'number' ? thickness : DEFAULT_BAR_THICKNESS;
}

let saveTimer: ReturnType<typeof setTimeout> | null = null;

function cancelTimer(): boolean {
  if (saveTimer === null) return false;
  clearTimeout(saveTimer);
  saveTimer = null;
  return true;
}

// Sends the page as the store holds it now; settles when the answer is in, never rejects.
function sendSave(): Promise<void> {
  const { annotation, shapes, projectId } = useAnnotationStore.getState();
  if (!annotation || !projectId) return Promise.resolve();
  const record: AnnotationPage = {
    ...annotation,
    markup_layer: serializeMarkupLayer(shapes),
    updated_at: new Date().toISOString(),
  };
  return annotationsApi.save(record, projectId).then(
    () => undefined,
    (reason: unknown) => {
      console.error('Failed to save annotations:', reason);
    },
  );
}

// A save still waiting for its timer goes out now, so the page's last changes reach storage
// before another record replaces them (or before the window closes).
export function sendPendingSave(): Promise<void> {
  return cancelTimer() ? sendSave() : Promise.resolve();
}

registerFlush(sendPendingSave);

export const useAnnotationStore = create<AnnotationState>()((set, get) => ({
  ...initialAnnotationState,
  setProjectId: (projectId) => set({ projectId }),
  setAnnotation: (annotation) =>
    set({
      annotation,
      shapes: annotation ? parseMarkupLayer(annotation.markup_layer) : [],
      selectedBarId: null,
    }),
  setShapes: (shapes) => set({ shapes }),
  setTool: (tool) => set({ tool, selectedBarId: null }),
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
        color: '#3b82f6',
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
  scheduleSave: () => {
    cancelTimer();
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void sendSave();
    }, SAVE_DELAY_MS);
  },
  clearAnnotation: () => {
    void sendPendingSave();
    set({
      annotation: null,
      shapes: [],
      tool: 'navigate',
      annotationsOpen: false,
      selectedBarId: null,
    });
  },
}));

// Test reset: initial fields and no save waiting.
export function resetAnnotationStore(): void {
  cancelTimer();
  useAnnotationStore.setState(initialAnnotationState);
}
