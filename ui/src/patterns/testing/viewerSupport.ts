// Helpers for the viewer tests: jsdom lays nothing out, so sizes, scroll offsets, resize
// observation and touches are supplied by hand.

import type { PatternMeta } from '../../api/types';

export const patternMeta = (fields: Partial<PatternMeta> = {}): PatternMeta => ({
  version: 1,
  id: 'pat-1',
  title: 'Cable Chart',
  filename: 'chart.pdf',
  file_type: 'pdf',
  page_count: 3,
  created_at: '2026-01-01T00:00:00+00:00',
  ...fields,
});

export interface Layout {
  clientWidth?: number;
  clientHeight?: number;
  scrollWidth?: number;
  scrollHeight?: number;
  scrollLeft?: number;
  scrollTop?: number;
  offsetWidth?: number;
  offsetHeight?: number;
  naturalWidth?: number;
  naturalHeight?: number;
}

// Gives an element fixed layout values; the scroll offsets stay writable like the real ones.
export function layOut(element: Element, layout: Layout): void {
  for (const [key, value] of Object.entries(layout)) {
    Object.defineProperty(element, key, { value, writable: true, configurable: true });
  }
}

// A ResizeObserver stand-in whose observers fire when the test says so.
export class FakeResizeObserver {
  static instances: FakeResizeObserver[] = [];
  readonly targets: Element[] = [];
  private connected = true;
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.instances.push(this);
  }
  observe(target: Element): void {
    this.targets.push(target);
  }
  unobserve(): void {}
  disconnect(): void {
    this.connected = false;
  }
  static fireFor(target: Element): void {
    for (const observer of FakeResizeObserver.instances) {
      if (observer.connected && observer.targets.includes(target)) {
        observer.callback([], observer as unknown as ResizeObserver);
      }
    }
  }
}

export interface Point {
  x: number;
  y: number;
}

// Dispatches a touch event whose `touches` are the given points, all on `target`.
export function touch(target: Element, type: string, points: Point[]): boolean {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const touches = points.map((p) => ({ clientX: p.x, clientY: p.y, target }));
  Object.defineProperty(event, 'touches', { value: touches });
  return target.dispatchEvent(event);
}
