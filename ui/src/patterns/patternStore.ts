import { create } from 'zustand';
import type { PatternMeta } from '../api/types';

// Zoom settings: 0 fits the page to the viewer's height, -1 to its width, a positive number is a
// factor of the viewer's visible width.
export const FIT_HEIGHT = 0;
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

export const usePatternStore = create<PatternState>()((set) => ({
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
}));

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
