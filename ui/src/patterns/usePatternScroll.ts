import { useCallback, useRef, type RefObject } from 'react';
import { patternScrollPosition, type ScrollPosition } from './patternStore';

export interface PatternScroll {
  // Attach to the scroll container's scroll event.
  onScroll: () => void;
  // Call once new content has been laid out; the first call restores the saved position.
  contentReady: () => void;
  // Call when the content's size changed.
  report: () => void;
}

// A container laid out with no size belongs to the arrangement the window is not showing; its
// offsets say nothing about what the user sees.
function hasSize(element: HTMLElement): boolean {
  return element.clientWidth > 0 || element.clientHeight > 0;
}

function fraction(offset: number, whole: number): number {
  return whole > 0 ? offset / whole : 0;
}

// Measures and restores the viewer's scroll position as fractions of the content's size.
export function usePatternScroll(
  containerRef: RefObject<HTMLElement | null>,
  onScrollChange: (x: number, y: number) => void,
): PatternScroll {
  const target = useRef<ScrollPosition | null>(null);
  if (target.current === null) target.current = { ...patternScrollPosition };
  const pending = useRef(true);
  // Set when a restore was put off because the viewer was hidden: by the time it shows, the
  // visible viewer may have moved on, so it takes the latest position instead.
  const deferred = useRef(false);
  const callback = useRef(onScrollChange);
  callback.current = onScrollChange;

  const report = useCallback(() => {
    const element = containerRef.current;
    if (!element || pending.current || !hasSize(element)) return;
    callback.current(
      fraction(element.scrollLeft, element.scrollWidth),
      fraction(element.scrollTop, element.scrollHeight),
    );
  }, [containerRef]);

  const restore = useCallback((): boolean => {
    const element = containerRef.current;
    if (!element || !pending.current) return false;
    if (!hasSize(element)) {
      deferred.current = true;
      return false;
    }
    const position = deferred.current ? { ...patternScrollPosition } : target.current!;
    element.scrollLeft = position.x * element.scrollWidth;
    element.scrollTop = position.y * element.scrollHeight;
    pending.current = false;
    return true;
  }, [containerRef]);

  const contentReady = useCallback(() => {
    requestAnimationFrame(() => {
      restore();
      report();
    });
  }, [restore, report]);

  // A hidden viewer that becomes visible sees its content resize: restore then.
  const reportOrRestore = useCallback(() => {
    if (pending.current && deferred.current) restore();
    report();
  }, [restore, report]);

  return { onScroll: report, contentReady, report: reportOrRestore };
}
