import { useEffect, useRef } from 'react';
import { clampZoom, roundTo, usePatternStore } from './patternStore';

interface Gesture {
  distance: number;
  base: number;
  detach: () => void;
}

function distanceOf(touches: TouchList): number {
  const a = touches[0]!;
  const b = touches[1]!;
  return Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
}

// Two-finger zoom on a scroll container: each move sets the zoom to the base times the change in
// finger distance. `baseZoom` gives the factor the gesture starts from.
export function usePinchZoom(container: HTMLElement | null, baseZoom: () => number): void {
  const base = useRef(baseZoom);
  base.current = baseZoom;
  const gesture = useRef<Gesture | null>(null);

  const forget = () => {
    gesture.current?.detach();
    gesture.current = null;
  };

  // The gesture outlives one scroll area (a zoom step replaces it), but not the viewer.
  useEffect(() => forget, []);

  useEffect(() => {
    if (!container) return;
    const onStart = (event: TouchEvent) => {
      forget();
      if (event.touches.length !== 2) return;
      event.preventDefault();
      // Touch events keep going to the elements the fingers came down on, even once a zoom step
      // has removed them from the page, so the gesture listens there.
      const targets = [...new Set([...event.touches].map((touch) => touch.target))];
      const onMove = (move: TouchEvent) => {
        if (gesture.current !== current || move.touches.length !== 2 || current.distance === 0) return;
        move.preventDefault();
        const ratio = distanceOf(move.touches) / current.distance;
        usePatternStore.getState().setPatternZoom(clampZoom(roundTo(current.base * ratio, 2)));
      };
      const onEnd = () => {
        if (gesture.current === current) forget();
      };
      const move = { capture: true, passive: false };
      for (const target of targets) {
        target.addEventListener('touchmove', onMove as EventListener, move);
        target.addEventListener('touchend', onEnd, true);
        target.addEventListener('touchcancel', onEnd, true);
      }
      const current: Gesture = {
        distance: distanceOf(event.touches),
        base: base.current(),
        detach: () => {
          for (const target of targets) {
            target.removeEventListener('touchmove', onMove as EventListener, true);
            target.removeEventListener('touchend', onEnd, true);
            target.removeEventListener('touchcancel', onEnd, true);
          }
        },
      };
      gesture.current = current;
    };
    const options = { capture: true, passive: false };
    container.addEventListener('touchstart', onStart, options);
    return () => container.removeEventListener('touchstart', onStart, true);
  }, [container]);
}
