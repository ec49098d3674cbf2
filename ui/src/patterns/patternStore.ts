import { create } from 'zustand';
import { patternsApi, projectsApi } from '../api/commands';
import type { PatternMeta, Project } from '../api/types';
import { isAndroid } from '../platform';
import { pagePicture } from './pagePictures';
import { open } from '../shell/dialog';
import { registerFlush } from '../shell/flush';
import { readFile } from '../shell/fs';
import { editedProject, useProjectStore, whenProjectCloses } from '../stores/projectStore';

// Zoom settings: 0 fits the page to the viewer's height, -1 to its width, a positive number is a
// factor of the viewer's visible width.
export const FIT_HEIGHT = 0;
export const POSITION_SAVE_DELAY_MS = 800;
export const FIT_WIDTH = -1;
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 4;

export interface ScrollPosition {
  x: number;
  y: number;
}

// The viewer's scroll position as fractions of the content's width and height. A plain record
// on purpose: scroll events update it at their own rate and must not re-render anything.
export const patternScrollPosition: ScrollPosition = { x: 0, y: 0 };

export interface PatternState {
  patterns: PatternMeta[];
  activePatternId: string | null;
  currentPage: number;
  patternZoom: number;
  // What a fit mode amounts to as a factor, measured by the desktop viewer.
  displayZoom: number;
  // Page count found by the in-page PDF viewer, for records that lack one.
  livePageCount: number | null;
  loadedForProjectId: string | null;
  setPatterns: (patterns: PatternMeta[]) => void;
  setActivePattern: (id: string | null, page?: number, zoom?: number, scroll?: ScrollPosition | null) => void;
  setCurrentPage: (page: number) => void;
  setPatternZoom: (zoom: number) => void;
  setDisplayZoom: (zoom: number) => void;
  setLivePageCount: (count: number) => void;
  setLoadedForProjectId: (projectId: string) => void;
  clearPattern: () => void;
  // A pattern pane showing the open project loads its patterns and, when the store did not hold
  // them yet, opens the last viewed pattern. The returned function is called when the pane goes
  // and writes a waiting viewing position at once.
  attachPane: (project: Project) => () => void;
  // Writes the viewing position once it has been still for a moment.
  schedulePositionSave: () => void;
  setScrollPosition: (x: number, y: number) => void;
  // The image of a page as the viewer shows it; null when that page is no longer on screen.
  pageImage: (patternId: string, fileType: PatternMeta['file_type'], page: number, zoom: number) => Promise<string | null>;
  // The pattern file's address; null when the pattern is no longer on screen.
  assetUri: (patternId: string) => Promise<string | null>;
  // Imports a pattern file and attaches it to the project it was asked for, open or not; shows it
  // while that project is still on screen. False when no file was chosen.
  importPattern: (projectId: string, title: string) => Promise<boolean>;
  deletePattern: (projectId: string, patternId: string) => Promise<void>;
}

export const initialPatternState = {
  patterns: [] as PatternMeta[],
  activePatternId: null as string | null,
  currentPage: 0,
  patternZoom: FIT_HEIGHT,
  displayZoom: 1,
  livePageCount: null as number | null,
  loadedForProjectId: null as string | null,
};

function setScroll(x: number, y: number): void {
  patternScrollPosition.x = x;
  patternScrollPosition.y = y;
}

const patternFilter = { name: 'Pattern', extensions: ['pdf', 'png', 'jpg', 'jpeg'] };

export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

// Brings in the pattern file: on Android the page picks and reads it through the shell, elsewhere
// the native side shows its own dialog. Null when the user chose no file.
async function importPatternFile(title: string): Promise<PatternMeta | null> {
  if (!isAndroid) return patternsApi.import(title);
  const picked = await open({ filters: [patternFilter] });
  const path = Array.isArray(picked) ? (picked[0] ?? null) : picked;
  if (path === null) return null;
  const bytes = await readFile(path);
  return patternsApi.importData(title, fileNameOf(path), Array.from(bytes));
}

let positionTimer: ReturnType<typeof setTimeout> | null = null;

// The project store alone knows which project is on screen; answers for any other are dropped.
const projectOnScreen = () => useProjectStore.getState().activeProjectId;

// The viewing position as the store holds it when sent, for the project it was changed in.
function sendPosition(projectId: string | null): Promise<void> | undefined {
  positionTimer = null;
  const state = usePatternStore.getState();
  if (projectId === null || state.activePatternId === null || state.loadedForProjectId !== projectId) return undefined;
  return projectsApi
    .savePosition(projectId, state.activePatternId, state.currentPage, state.patternZoom, patternScrollPosition.x, patternScrollPosition.y)
    .then(
      () => undefined,
      (reason: unknown) => console.error('Failed to save pattern position:', reason),
    );
}

// A waiting position goes to the project on screen, or to the one that has just closed.
function flushPosition(projectId = projectOnScreen()): Promise<void> | undefined {
  if (positionTimer === null) return undefined;
  clearTimeout(positionTimer);
  return sendPosition(projectId);
}

registerFlush(() => flushPosition());

export const usePatternStore = create<PatternState>()((set, get) => ({
  ...initialPatternState,
  setPatterns: (patterns) => set({ patterns }),
  setActivePattern: (id, page = 0, zoom = FIT_HEIGHT, scroll) => {
    // The position goes first so a viewer that appears with this update restores it.
    setScroll(scroll?.x ?? 0, scroll?.y ?? 0);
    set({ activePatternId: id, currentPage: page, patternZoom: zoom, displayZoom: 1, livePageCount: null });
  },
  setCurrentPage: (currentPage) => set({ currentPage }),
  setPatternZoom: (patternZoom) => set({ patternZoom }),
  setDisplayZoom: (displayZoom) => set({ displayZoom }),
  setLivePageCount: (livePageCount) => set({ livePageCount }),
  setLoadedForProjectId: (loadedForProjectId) => set({ loadedForProjectId }),
  clearPattern: () => {
    setScroll(0, 0);
    set({ ...initialPatternState });
  },
  attachPane: (opened) => {
    const held = get().loadedForProjectId;
    if (held !== null && held !== opened.id) get().clearPattern();
    if (opened.pattern_ids.length > 0) {
      patternsApi.list().then(
        (all) => {
          // Kept by the project's record as the page holds it when the list arrives, so an answer
          // asked for on an earlier visit serves this one alike.
          const projects = useProjectStore.getState();
          const record = editedProject(projects);
          if (projects.activeProjectId !== opened.id || record?.id !== opened.id) return;
          const ids = new Set(record.pattern_ids);
          const listed = all.filter((pattern) => ids.has(pattern.id));
          // A pattern imported while the list was on its way may be missing from it.
          const imported = get().patterns.filter(
            (pattern) => ids.has(pattern.id) && !listed.some((entry) => entry.id === pattern.id),
          );
          const kept = [...listed, ...imported];
          const store = get();
          // The project screen keeps a second, hidden pane; whichever list comes back second finds
          // the project opened already and leaves the pattern on screen alone.
          const openedAlready = store.loadedForProjectId === opened.id;
          const onScreen = kept.some((pattern) => pattern.id === store.activePatternId);
          set({ patterns: kept, loadedForProjectId: opened.id });
          if (kept.length === 0 || onScreen) return;
          if (!openedAlready) {
            const last = kept.find((pattern) => pattern.id === record.last_open_pattern_id);
            if (last) {
              store.setActivePattern(last.id, record.last_open_page ?? 0, record.last_open_zoom ?? 0, {
                x: record.last_open_scroll_x ?? 0,
                y: record.last_open_scroll_y ?? 0,
              });
              return;
            }
          }
          // Nothing on screen: no pattern active, or the active one is no longer attached.
          store.setActivePattern(kept[0]!.id);
        },
        (reason: unknown) => console.error('Failed to load patterns:', reason),
      );
    }
    // A position still waiting when a pane goes is written at once rather than dropped.
    return () => void flushPosition();
  },
  schedulePositionSave: () => {
    if (projectOnScreen() === null) return;
    if (positionTimer !== null) clearTimeout(positionTimer);
    // Leaving the project sends it at once, so the timer only fires in the project it was set in.
    positionTimer = setTimeout(() => void sendPosition(projectOnScreen()), POSITION_SAVE_DELAY_MS);
  },
  setScrollPosition: (x, y) => {
    setScroll(x, y);
    get().schedulePositionSave();
  },
  pageImage: async (patternId, fileType, page, zoom) => {
    const image = fileType === 'image';
    const uri = await (image ? patternsApi.getAssetUri(patternId) : pagePicture(patternId, page, zoom));
    const state = get();
    const shown =
      state.activePatternId === patternId && (image || (state.currentPage === page && state.patternZoom === zoom));
    return shown ? uri : null;
  },
  assetUri: async (patternId) => {
    const uri = await patternsApi.getAssetUri(patternId);
    return get().activePatternId === patternId ? uri : null;
  },
  importPattern: async (projectId, title) => {
    const meta = await importPatternFile(title);
    if (meta === null) return false;
    await useProjectStore.getState().attachPattern(projectId, meta.id);
    // Shown whenever its project is the one on screen, also after leaving and opening it again.
    if (projectOnScreen() !== projectId) return true;
    if (!get().patterns.some((pattern) => pattern.id === meta.id)) set({ patterns: [...get().patterns, meta] });
    get().setActivePattern(meta.id);
    return true;
  },
  deletePattern: async (projectId, patternId) => {
    const shown = () => projectOnScreen() === projectId;
    const drop = () => shown() && set({ patterns: get().patterns.filter((pattern) => pattern.id !== patternId) });
    await patternsApi.delete(patternId);
    drop();
    await useProjectStore.getState().detachPattern(projectId, patternId);
    drop();
    if (shown() && get().activePatternId === patternId) get().setActivePattern(get().patterns[0]?.id ?? null);
  },
}));

whenProjectCloses((closedId) => {
  void flushPosition(closedId);
  usePatternStore.getState().clearPattern();
});

// Rounds to a number of decimals without the binary noise of `x * 10` (0.15 gives 0.2, not 0.1).
export function roundTo(value: number, decimals: number): number {
  const scale = 10 ** decimals;
  return Math.round(Number((value * scale).toPrecision(12))) / scale;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

// The factor on screen: what a fit mode amounts to, or the factor itself.
export function effectiveZoom(patternZoom: number, displayZoom: number): number {
  return patternZoom <= 0 ? displayZoom : patternZoom;
}
