type Views = typeof import('./ProjectViews');

let views: Views | null = null;
let loading: Promise<Views> | null = null;

// The project views once their script has run, else null.
export function loadedViews(): Views | null {
  return views;
}

// Fetches and runs the project views' script once; later calls share the first.
export function loadViews(): Promise<Views> {
  loading ??= import('./ProjectViews').then((module) => (views = module));
  return loading;
}

// Shortly after the first frame is on screen, so the chooser shows first and a project opens
// without a wait.
export function loadViewsAfterFirstFrame(): void {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => void loadViews(), 100)));
}
