import { invoke } from './core';

// Reads a file the user picked in the shell's open dialog; the shell answers its bytes as a list
// of numbers.
export async function readFile(path: string): Promise<Uint8Array> {
  const bytes = await invoke<number[]>('shell:fs|read_file', { path });
  return Uint8Array.from(bytes);
}
