import { invoke } from './core';

// Elements carrying this attribute move the window when dragged (handled by the shell).
export const DRAG_REGION_ATTRIBUTE = 'data-shell-drag-region';

export interface ShellWindow {
  readonly label: string;
  close(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  startDragging(): Promise<void>;
  // The shell's own maximize toggle for a double press on the drag region.
  internalToggleMaximize(): Promise<void>;
}

const mainWindow: ShellWindow = {
  label: 'main',
  close: () => invoke<void>('shell:window|close'),
  minimize: () => invoke<void>('shell:window|minimize'),
  toggleMaximize: () => invoke<void>('shell:window|toggle_maximize'),
  startDragging: () => invoke<void>('shell:window|start_dragging'),
  internalToggleMaximize: () => invoke<void>('shell:window|internal_toggle_maximize'),
};

// The application has one window, "main".
export function getCurrentWindow(): ShellWindow {
  return mainWindow;
}
