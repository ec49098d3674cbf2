import { useSyncExternalStore } from 'react';

type Views = typeof import('./ProjectViews');

let views: Views | null = null;
let loading: Promise<Views> | null = null;
// Why the last load failed, until the next one starts.
let failure: string | null = null;
const watchers = new Set<() => void>();

function tell(next: string | null): void {
  failure = next;
  for (const watcher of [...watchers]) watcher();
}

// The project views once their script has run, else null.
export function loadedViews(): Views | null {
  return views;
}

// Fetches and runs the project views' script; later calls share a load under way or done. A
// failed load is not kept: the next call fetches again.
export function loadViews(): Promise<Views> {
  if (loading === null) {
    tell(null);
    loading = import('./ProjectViews').then(
      (module) => {
        views = module;
        tell(null);
        return module;
      },
      (reason: unknown) => {
        loading = null;
        tell(String(reason));
        throw reason;
      },
    );
  }
  return loading;
}

// For a view that cannot go on without them: resolves once the views have run, however many
// tries that takes. Each failure shows in the window with a way to try again (`useViewsFailure`).
export function viewsReady(): Promise<Views> {
  if (views !== null) return Promise.resolve(views);
  return new Promise((resolve) => {
    const check = () => {
      if (views === null) return;
      watchers.delete(check);
      resolve(views);
    };
    watchers.add(check);
    loadViews().catch(() => {});
  });
}

const watch = (watcher: () => void) => {
  watchers.add(watcher);
  return () => void watchers.delete(watcher);
};

// Why the project views could not be loaded, or null while they load or have loaded.
export function useViewsFailure(): string | null {
  return useSyncExternalStore(watch, () => failure);
}

// Shortly after the first frame is on screen, so the chooser shows first and a project opens
// without a wait. A failure shows through `useViewsFailure`.
export function loadViewsAfterFirstFrame(): void {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => void loadViews().catch(() => {}), 100)));
}
