import { invoke } from './core';

export interface ShellWebview {
  readonly label: string;
  setZoom(value: number): Promise<void>;
}

const mainWebview: ShellWebview = {
  label: 'main',
  setZoom: (value) => invoke<void>('shell:webview|set_zoom', { value }),
};

export function getCurrentWebview(): ShellWebview {
  return mainWebview;
}
