// Placeholder store until the pattern viewer is built.
import { create } from 'zustand';
import type { PatternMeta } from '../api/types';

interface PatternState {
  patterns: PatternMeta[];
  loadedForProjectId: string | null;
}

export const usePatternStore = create<PatternState>(() => ({
  patterns: [],
  loadedForProjectId: null,
}));
