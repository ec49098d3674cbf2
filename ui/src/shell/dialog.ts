import { invoke } from './core';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

// The chosen path (a list when `multiple`), or null when the user chose nothing.
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('shell:dialog|open', {
    directory: options.directory ?? false,
    multiple: options.multiple ?? false,
    filters: options.filters ?? [],
  });
}
