import { useCallback, useLayoutEffect, useState } from 'react';
import { getCurrentWebview } from '../shell/webview';

export const zoomSteps: readonly number[] = [0.75, 0.875, 1, 1.125, 1.25, 1.5, 1.75, 2, 2.5, 3];
export const ZOOM_STORAGE_KEY = 'pwk:zoom';

export function readStoredZoom(): number {
  let text: string | null = null;
  try {
    text = localStorage.getItem(ZOOM_STORAGE_KEY);
  } catch {
    return 1;
  }
  if (text) {
    const value = Number.parseFloat(text);
    if (!Number.isNaN(value)) return value;
  }
  return 1;
}

// The web view's own zoom scales everything; without the shell (or when it refuses) the root
// element's CSS zoom stands in.
export async function applyInterfaceZoom(factor: number): Promise<void> {
  try {
    await getCurrentWebview().setZoom(factor);
  } catch {
    document.documentElement.style.setProperty('zoom', String(factor));
  }
}

export function nextZoomStep(current: number): number {
  return zoomSteps.find((step) => step > current) ?? current;
}

export function previousZoomStep(current: number): number {
  const smaller = zoomSteps.filter((step) => step < current);
  return smaller.length > 0 ? smaller[smaller.length - 1] : current;
}

export function useInterfaceZoom() {
  const [zoom, setZoom] = useState(readStoredZoom);

  useLayoutEffect(() => {
    void applyInterfaceZoom(zoom);
    try {
      localStorage.setItem(ZOOM_STORAGE_KEY, String(zoom));
    } catch {
      // storage refused: the factor holds for this page load
    }
  }, [zoom]);

  const zoomIn = useCallback(() => setZoom(nextZoomStep), []);
  const zoomOut = useCallback(() => setZoom(previousZoomStep), []);
  const resetZoom = useCallback(() => setZoom(1), []);
  return { zoom, zoomIn, zoomOut, resetZoom };
}
