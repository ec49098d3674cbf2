import { useRef, useState, type PointerEvent } from 'react';

export const asideDefaultWidth = 320;
export const asideMinWidth = 240;
export const asideMaxWidth = 560;

// The aside's width, changed only by dragging the resizer; never stored.
export function useAsideWidth(initial: number = asideDefaultWidth) {
  const [width, setWidth] = useState(initial);
  const drag = useRef<{ x: number; width: number } | null>(null);

  const resizerProps = {
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      event.currentTarget.setPointerCapture?.(event.pointerId);
      drag.current = { x: event.clientX, width };
    },
    onPointerMove: (event: PointerEvent<HTMLElement>) => {
      const start = drag.current;
      if (!start) return;
      const next = start.width + (event.clientX - start.x);
      setWidth(Math.min(asideMaxWidth, Math.max(asideMinWidth, next)));
    },
    onPointerUp: () => {
      drag.current = null;
    },
  };

  return { width, resizerProps };
}
