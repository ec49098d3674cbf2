// One translucent band across the page that marks a row or a column. It is moved by dragging,
// resized by its edge handle, selected by a click and removed by a click of the erase tool.
// During a gesture only the element's style changes; the store hears of it once, at the end.

import { useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import type { NavigationBar } from '../api/types';
import { shownColor } from '../kit/shownColor';
import { DEFAULT_BAR_COLOR, barThickness, useAnnotationStore } from './annotationStore';

export const MIN_BAR_THICKNESS = 2;
export const MAX_BAR_THICKNESS = 60;
const HANDLE_PX = 12;
// A bar is grabbed over at least this many pixels across, centred on it, however thin it is drawn
// at the page's zoom; the resize handle starts where the grab area ends.
const GRAB_MIN_PX = 8;
// The grab area reaches this far past the drawn band, so the pixel the browser rounds an edge to
// when it hit-tests still moves the bar.
const GRAB_MARGIN_PX = 1;
// A press that travels less than this is a click, not a drag.
const CLICK_SLOP_PX = 3;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// A drag under way: the position so far, the page box's corner on screen, where the press was
// and whether the pointer has left it.
interface Drag {
  position: number;
  left: number;
  top: number;
  x: number;
  y: number;
  moved: boolean;
}

interface Props {
  bar: NavigationBar;
  width: number;
  height: number;
}

export function NavigationBarView({ bar, width, height }: Props) {
  const tool = useAnnotationStore((s) => s.tool);
  const annotationsOpen = useAnnotationStore((s) => s.annotationsOpen);
  const selected = useAnnotationStore((s) => s.selectedBarId === bar.id);

  const element = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  // Set when a drag ends with the pointer lifted, so that the click it produces does not count.
  const dragged = useRef(false);
  const resize = useRef<{ thickness: number; start: number; current: number } | null>(null);

  const horizontal = bar.axis === 'horizontal';
  const thickness = barThickness(bar);
  const scale = width / 600;
  const drawn = thickness * scale;
  const centre = bar.position * (horizontal ? height : width);
  const barInput = tool === 'navigate' || tool === 'erase';
  const handleInput = annotationsOpen && tool === 'navigate';

  function capture(target: Element, pointerId: number) {
    try {
      target.setPointerCapture?.(pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the gesture still works while over.
    }
  }

  function onBarDown(event: ReactPointerEvent<HTMLDivElement>) {
    event.preventDefault();
    const box = element.current?.parentElement?.getBoundingClientRect();
    drag.current = {
      position: bar.position,
      left: box?.left ?? 0,
      top: box?.top ?? 0,
      x: event.clientX,
      y: event.clientY,
      moved: false,
    };
    dragged.current = false;
    capture(event.currentTarget, event.pointerId);
  }

  function onBarMove(event: ReactPointerEvent<HTMLDivElement>) {
    const state = drag.current;
    const el = element.current;
    if (!state || !el) return;
    if (Math.hypot(event.clientX - state.x, event.clientY - state.y) >= CLICK_SLOP_PX) state.moved = true;
    const fraction = horizontal
      ? clamp((event.clientY - state.top) / height, 0, 1)
      : clamp((event.clientX - state.left) / width, 0, 1);
    state.position = fraction;
    if (horizontal) el.style.top = `${fraction * height}px`;
    else el.style.left = `${fraction * width}px`;
  }

  function onBarUp(event: ReactPointerEvent<HTMLDivElement>) {
    const state = drag.current;
    if (!state) return;
    drag.current = null;
    dragged.current = state.moved && event.type === 'pointerup';
    const store = useAnnotationStore.getState();
    store.updateNavBar({ ...bar, position: state.position });
    store.scheduleSave();
  }

  function onHandleDown(event: ReactPointerEvent<HTMLDivElement>) {
    event.stopPropagation();
    event.preventDefault();
    const start = horizontal ? event.clientY : event.clientX;
    resize.current = { thickness, start, current: thickness };
    capture(event.currentTarget, event.pointerId);
  }

  function onHandleMove(event: ReactPointerEvent<HTMLDivElement>) {
    event.stopPropagation();
    const state = resize.current;
    const el = element.current;
    if (!state || !el) return;
    const coordinate = horizontal ? event.clientY : event.clientX;
    const next = clamp(
      state.thickness + ((coordinate - state.start) * 2) / scale,
      MIN_BAR_THICKNESS,
      MAX_BAR_THICKNESS,
    );
    state.current = next;
    if (horizontal) el.style.height = `${next * scale}px`;
    else el.style.width = `${next * scale}px`;
  }

  function onHandleUp(event: ReactPointerEvent<HTMLDivElement>) {
    event.stopPropagation();
    const state = resize.current;
    if (!state) return;
    resize.current = null;
    const store = useAnnotationStore.getState();
    store.updateNavBar({ ...bar, thickness: state.current });
    store.scheduleSave();
  }

  function onClick(event: ReactMouseEvent<HTMLDivElement>) {
    if ((event.target as Element).closest('[data-resize-handle]')) return;
    const wasDrag = dragged.current;
    dragged.current = false;
    const store = useAnnotationStore.getState();
    if (store.tool === 'erase') store.deleteNavBar(bar.id);
    else if (!wasDrag) store.setSelectedBarId(store.selectedBarId === bar.id ? null : bar.id);
  }

  const placement = horizontal
    ? { left: 0, top: centre, width, height: drawn, transform: 'translateY(-50%)' }
    : { top: 0, left: centre, height, width: drawn, transform: 'translateX(-50%)' };
  const resizeCursor = horizontal ? 'ns-resize' : 'ew-resize';
  // How far the grab area reaches past each edge of the drawn band.
  const grabPad = Math.max(GRAB_MARGIN_PX, (GRAB_MIN_PX - drawn) / 2);
  const grab = drawn + 2 * grabPad;

  return (
    <div
      ref={element}
      role="button"
      aria-label={horizontal ? 'Horizontal bar' : 'Vertical bar'}
      aria-pressed={selected}
      data-bar-id={bar.id}
      onPointerDown={onBarDown}
      onPointerMove={onBarMove}
      onPointerUp={onBarUp}
      onPointerCancel={onBarUp}
      onClick={onClick}
      style={{
        position: 'absolute',
        ...placement,
        cursor: tool === 'erase' ? 'crosshair' : resizeCursor,
        pointerEvents: barInput ? 'auto' : 'none',
        touchAction: 'none',
        outline: selected ? '2px solid #ffffff' : undefined,
        outlineOffset: selected ? 2 : undefined,
      }}
    >
      <div
        style={{
          position: 'absolute',
          inset: 0,
          background: shownColor(bar.color) ?? DEFAULT_BAR_COLOR,
          opacity: bar.opacity,
          pointerEvents: 'none',
        }}
      />
      <div
        data-grab-area=""
        style={{
          position: 'absolute',
          ...(horizontal
            ? { left: 0, width: '100%', top: -grabPad, height: grab }
            : { top: 0, height: '100%', left: -grabPad, width: grab }),
        }}
      />
      <div
        data-resize-handle=""
        onPointerDown={onHandleDown}
        onPointerMove={onHandleMove}
        onPointerUp={onHandleUp}
        onPointerCancel={onHandleUp}
        style={{
          position: 'absolute',
          ...(horizontal
            ? { left: 0, width: '100%', height: HANDLE_PX, bottom: -(grabPad + HANDLE_PX) }
            : { top: 0, height: '100%', width: HANDLE_PX, right: -(grabPad + HANDLE_PX) }),
          cursor: resizeCursor,
          pointerEvents: handleInput ? 'auto' : 'none',
        }}
      />
    </div>
  );
}
