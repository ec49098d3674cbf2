// The page's side of the shell bridge: the shell injects `window.__PURLWICK_IPC__` at document
// start; every command and shell service goes through its `invoke`.

export type InvokeArgs = Record<string, unknown>;

export interface ShellBridge {
  // Resolves with the decoded result, rejects with the bare error text.
  invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __PURLWICK_IPC__?: ShellBridge;
  }
}

export function hasBridge(): boolean {
  return typeof window !== 'undefined' && window.__PURLWICK_IPC__ !== undefined;
}

// Async so that a missing bridge becomes a rejected promise (the script error of the missing
// global) rather than a throw at the call site.
export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  return (await window.__PURLWICK_IPC__!.invoke(cmd, args)) as T;
}
