// Delayed saves that are still pending when the window closes. The shell calls
// `window.__pwkFlush()` before it lets the window go and waits (bounded) for the promise, so
// every area that writes after a pause registers its "write now" function here. The promise
// resolves to true when the window is to stay open, to show a save that failed.

import { holdCloseOnFailure } from '../api/writeFailures';

type FlushFn = () => unknown;

const pending = new Set<FlushFn>();

// Registers a flush function; the returned function removes it again.
export function registerFlush(fn: FlushFn): () => void {
  pending.add(fn);
  return () => {
    pending.delete(fn);
  };
}

// Runs every registered flush at once and settles when all have; a failing one does not stop
// the others or the close.
export async function flushAll(): Promise<void> {
  const runs = [...pending].map(async (fn) => fn());
  const outcomes = await Promise.allSettled(runs);
  for (const outcome of outcomes) {
    if (outcome.status === 'rejected') console.error('[flush] failed:', outcome.reason);
  }
}

declare global {
  interface Window {
    __pwkFlush?: () => Promise<boolean>;
  }
}

// What the shell runs when the window is asked to close.
export function flushForClose(): Promise<boolean> {
  return holdCloseOnFailure(flushAll);
}

export function installFlush(): void {
  window.__pwkFlush = flushForClose;
}
