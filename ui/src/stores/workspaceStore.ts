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
  // Asks which folder the native side holds and records the answer; with a folder, `onFolder`
  // runs in the same step, before the redraw the answer causes (so its requests leave ahead of the
  // first settings save for the folder). With a folder, the answer waits for `ready` first (what
  // the views for a folder need). `asked` is the question when it was already sent. A failure is
  // the caller's.
  start: (onFolder: () => void, ready?: () => Promise<unknown>, asked?: Promise<string | null>) => Promise<void>;
  // The native folder dialog; the chosen folder becomes the workspace and `onFolder` runs as for
  // `start`, after `ready`. Rejects with the failure.
  chooseFolder: (onFolder: () => void, ready?: () => Promise<unknown>) => Promise<void>;
  // What workspace.json keeps; null when it cannot be read.
  readSettings: () => Promise<WorkspaceSettings | null>;
  // Writes the settings; a failure shows only in the window's notice (the command client's).
  saveSettings: (settings: WorkspaceSettings) => void;
  // Replaces the custom themes at once (two quick actions build on each other) and writes them;
  // a failure shows only in the window's notice and is not retried: workspace.json keeps its old
  // list until the next save.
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
  start: async (onFolder, ready, asked) => {
    const path = await (asked ?? workspaceApi.getPath());
    if (path !== null) await ready?.();
    set({ path, loaded: true });
    if (path !== null) onFolder();
  },
  chooseFolder: async (onFolder, ready) => {
    const path = await workspaceApi.choose();
    await ready?.();
    set({ path });
    onFolder();
  },
  readSettings: () => workspaceApi.getSettings().catch(() => null),
  saveSettings: (settings) => {
    workspaceApi.updateSettings(settings).catch(() => {});
  },
  saveCustomThemes: (customThemes) => {
    set({ customThemes });
    workspaceApi.saveCustomThemes(customThemes).catch(() => {});
  },
}));
