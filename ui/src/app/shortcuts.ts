import { useEffect, useRef } from 'react';

export interface ShortcutActions {
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  toggleSettings: () => void;
}

// The page-wide keys; they act in every view, text fields included.
export function handleShortcut(event: KeyboardEvent, actions: ShortcutActions): void {
  if (!event.ctrlKey && !event.metaKey) return;
  switch (event.key) {
    case '=':
    case '+':
      actions.zoomIn();
      break;
    case '-':
      actions.zoomOut();
      break;
    case '0':
      actions.resetZoom();
      break;
    case ',':
      actions.toggleSettings();
      break;
    default:
      return;
  }
  event.preventDefault();
}

export function useGlobalShortcuts(actions: ShortcutActions): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleShortcut(event, latest.current);
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);
}
