import { create } from 'zustand';
import { workspaceApi } from '../api/commands';
import type { CustomTheme, WorkspaceSettings } from '../api/types';

export interface WorkspaceState {
  // The workspace folder as the native side names it; null until known.
  path: string | null;
  // True once the start-up question for the folder has been answered.
  loaded: boolean;
  portraitCountersBottom: boolean;
  customThemes: CustomTheme[];
  setPath: (path: string | null) => void;
  setLoaded: () => void;
  setPortraitCountersBottom: (value: boolean) => void;
  setCustomThemes: (themes: CustomTheme[]) => void;
  // Writes the settings; a failure is swallowed.
  saveSettings: (settings: WorkspaceSettings) => void;
  // Replaces the custom themes at once (two quick actions build on each other) and writes them;
  // a failure is not shown and not retried: workspace.json keeps its old list until the next save.
  saveCustomThemes: (themes: CustomTheme[]) => void;
}

export const initialWorkspaceState = {
  path: null,
  loaded: false,
  portraitCountersBottom: false,
  customThemes: [] as CustomTheme[],
};

export const useWorkspaceStore = create<WorkspaceState>()((set) => ({
  ...initialWorkspaceState,
  setPath: (path) => set({ path }),
  setLoaded: () => set({ loaded: true }),
  setPortraitCountersBottom: (portraitCountersBottom) => set({ portraitCountersBottom }),
  setCustomThemes: (customThemes) => set({ customThemes }),
  saveSettings: (settings) => {
    workspaceApi.updateSettings(settings).catch(() => {});
  },
  saveCustomThemes: (customThemes) => {
    set({ customThemes });
    workspaceApi.saveCustomThemes(customThemes).catch(() => {});
  },
}));
