// The pieces both page viewers share: their inputs, the page box's size and style, the scroll
// area and the message shown in place of a page.

import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import type { PatternMeta } from '../api/types';
import { FIT_HEIGHT, FIT_WIDTH } from './patternStore';
import { usePatternScroll } from './usePatternScroll';

export interface PageOverlayProps {
  patternId: string;
  // The page shown, counted from 0.
  page: number;
  projectId: string;
  // The page box's drawn size in CSS pixels.
  width: number;
  height: number;
}

// What is laid over the shown page, inside the page box's positioned wrapper.
export type PageOverlay = (props: PageOverlayProps) => ReactNode;

export interface PageViewerProps {
  pattern: PatternMeta;
  projectId: string;
  onScrollChange: (x: number, y: number) => void;
  overlay: PageOverlay;
}

export const PDFJS_FALLBACK_MESSAGE = 'PDF.js fallback not yet implemented for this platform.';

export interface PageBox {
  width: number;
  height: number;
}

export function failureText(reason: unknown): string {
  return typeof reason === 'string' ? reason : String(reason);
}

// The page element's size for a zoom setting; the other dimension follows the aspect ratio.
export function pageSizeStyle(patternZoom: number): CSSProperties {
  if (patternZoom === FIT_HEIGHT) return { width: 'auto', height: '100%' };
  if (patternZoom === FIT_WIDTH) return { width: '100%', height: 'auto' };
  return { width: `${patternZoom * 100}%`, height: 'auto' };
}

// The box that holds the page and its annotations: at least the visible width, and in fit to
// height exactly the visible height.
export function pageBoxStyle(patternZoom: number): CSSProperties {
  return { minWidth: '100%', height: patternZoom === FIT_HEIGHT ? '100%' : undefined, verticalAlign: 'top' };
}

// The scroll area a page is shown in: a ref for reading it now, and state for effects that bind
// to it once it is mounted.
export function usePageContainer(onScrollChange: (x: number, y: number) => void) {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const attachContainer = useCallback((element: HTMLDivElement | null) => {
    containerRef.current = element;
    setContainer(element);
  }, []);
  const scroll = usePatternScroll(containerRef, onScrollChange);
  return { containerRef, container, attachContainer, ...scroll };
}

// The page element's drawn size, followed as it changes; `shown` names what is drawn in it, so a
// new page element is observed afresh.
export function usePageBox(pageRef: RefObject<HTMLElement | null>, shown: unknown, report: () => void): PageBox {
  const [box, setBox] = useState<PageBox>({ width: 0, height: 0 });
  useEffect(() => {
    const page = pageRef.current;
    if (!page || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const width = page.offsetWidth;
      const height = page.offsetHeight;
      setBox((previous) => (previous.width === width && previous.height === height ? previous : { width, height }));
      report();
    });
    observer.observe(page);
    return () => observer.disconnect();
  }, [pageRef, shown, report]);
  return box;
}

export function ViewerMessage({ text, error = false }: { text: string; error?: boolean }) {
  return (
    <div className={`flex min-h-0 flex-1 items-center justify-center${error ? ' p-8' : ''}`}>
      <p
        className="text-center text-sm"
        style={{ color: error ? 'var(--color-danger)' : 'var(--color-text-muted)' }}
      >
        {text}
      </p>
    </div>
  );
}
