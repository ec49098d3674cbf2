import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { NavigationBar } from '../api/types';
import { recordAnnotationSaves } from '../testing/annotationSaves';
import { makeBar, makePage } from './testing/annotationFixtures';
import { BAR_COLORS } from './AnnotationToolbar';
import { useAnnotationStore, type AnnotationTool } from './annotationStore';
import { NavigationBarView } from './NavigationBarView';

const store = () => useAnnotationStore.getState();
const saves = recordAnnotationSaves({ projectId: 'proj-1' });

// The page box sits at (100, 50) on screen inside the viewer's positioned wrapper.
function show(bar: NavigationBar, width = 600, height = 800, options: { tool?: AnnotationTool; open?: boolean } = {}) {
  store().setAnnotation(makePage({ navigation_bars: [bar] }));
  store().setTool(options.tool ?? 'navigate');
  store().setAnnotationsOpen(options.open ?? true);
  function Bars() {
    const bars = useAnnotationStore((s) => s.annotation?.navigation_bars ?? []);
    return (
      <div data-testid="wrapper" style={{ position: 'relative' }}>
        {bars.map((b) => (
          <NavigationBarView key={b.id} bar={b} width={width} height={height} />
        ))}
      </div>
    );
  }
  const view = render(<Bars />);
  vi.spyOn(view.getByTestId('wrapper'), 'getBoundingClientRect').mockReturnValue({
    left: 100,
    top: 50,
    right: 100 + width,
    bottom: 50 + height,
    width,
    height,
    x: 100,
    y: 50,
    toJSON: () => ({}),
  });
  const element = () => view.container.querySelector(`[data-bar-id="${bar.id}"]`) as HTMLElement;
  const handle = () => element().querySelector('[data-resize-handle]') as HTMLElement;
  return { ...view, element, handle };
}

const stored = () => store().annotation!.navigation_bars[0];

describe('NavigationBarView', () => {
  it.each([
    [600, '6px'],
    [1200, '12px'],
    [300, '3px'],
  ])('draws a bar stored without thickness as 6 units: %i px wide box gives %s', (width, drawn) => {
    const bar = makeBar({ axis: 'horizontal', position: 0.25 });
    delete (bar as Partial<NavigationBar>).thickness;
    const { element } = show(bar, width, 400);
    expect(element().style.height).toBe(drawn);
    expect(element().style.width).toBe(`${width}px`);
    expect(element().style.top).toBe('100px');
    expect(element().style.cursor).toBe('ns-resize');
  });

  it.each<[string, unknown, string]>([
    ...BAR_COLORS.map((color): [string, unknown, string] => [`the toolbar's ${color}`, color, color]),
    ['a colour in capitals', '#EF4444', '#EF4444'],
    ['an image address', 'url(https://example.org/x.png)', '#3b82f6'],
    ['a colour name', 'red', '#3b82f6'],
    ['a short hex form', '#fff', '#3b82f6'],
    ['a hex colour with more CSS after it', '#ef4444;background-image:url(x.png)', '#3b82f6'],
    ['no text at all', 42, '#3b82f6'],
  ])('draws a colour read from disk only in the form #rrggbb, others in the default: %s', (_name, color, drawn) => {
    const { element } = show(makeBar({ color: color as string }));
    const fill = element().firstElementChild as HTMLElement;
    expect(fill).toHaveStyle({ background: drawn });
    expect(element().innerHTML).not.toContain('url(');
  });

  it('lays a vertical bar across the full height at its fraction of the width', () => {
    const { element } = show(makeBar({ axis: 'vertical', position: 0.5, thickness: 12 }), 300, 900);
    expect([element().style.left, element().style.width, element().style.height]).toEqual(['150px', '6px', '900px']);
    expect(element().style.cursor).toBe('ew-resize');
  });

  it('moves with the pointer during a drag and stores the position once, at the end', async () => {
    const { element } = show(makeBar({ axis: 'vertical', position: 0.5 }), 300, 900);
    fireEvent.pointerDown(element(), { clientX: 250, clientY: 60, pointerId: 1 });
    fireEvent.pointerMove(element(), { clientX: 190, clientY: 60, pointerId: 1 });
    expect(element().style.left).toBe('90px');
    expect(stored().position).toBe(0.5);
    fireEvent.pointerMove(element(), { clientX: 130, clientY: 60, pointerId: 1 });
    fireEvent.pointerUp(element(), { clientX: 130, clientY: 60, pointerId: 1 });
    expect(stored().position).toBeCloseTo(0.1);
    expect(element().style.left).toBe('30px');
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });

  it.each([
    ['above the box', -500, 0],
    ['below the box', 5000, 1],
  ])('a horizontal bar dragged %s stops at position %s', (_name, clientY, position) => {
    const { element } = show(makeBar({ axis: 'horizontal', position: 0.5 }), 600, 800);
    fireEvent.pointerDown(element(), { clientX: 300, clientY: 450, pointerId: 1 });
    fireEvent.pointerMove(element(), { clientX: 300, clientY, pointerId: 1 });
    fireEvent.pointerCancel(element(), { pointerId: 1 });
    expect(stored().position).toBe(position);
  });

  it('writes the bar back and saves after a press without movement', async () => {
    const { element } = show(makeBar());
    fireEvent.pointerDown(element(), { clientX: 300, clientY: 450, pointerId: 1 });
    fireEvent.pointerUp(element(), { clientX: 300, clientY: 450, pointerId: 1 });
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });

  it.each([
    ['grows by twice the move over the scale', 10, 46, '23px'],
    ['stops at 60', 100, 60, '30px'],
    ['stops at 2', -100, 2, '1px'],
  ])('resizing by the handle %s', async (_name, move, thickness, drawn) => {
    const { element, handle } = show(makeBar({ axis: 'horizontal', thickness: 6 }), 300, 400);
    fireEvent.pointerDown(handle(), { clientX: 10, clientY: 200, pointerId: 2 });
    fireEvent.pointerMove(handle(), { clientX: 10, clientY: 200 + move, pointerId: 2 });
    expect(element().style.height).toBe(drawn);
    expect(stored().thickness).toBe(6);
    fireEvent.pointerUp(handle(), { clientX: 10, clientY: 200 + move, pointerId: 2 });
    expect(stored().thickness).toBe(thickness);
    // The handle's gesture never moves the bar.
    expect(stored().position).toBe(0.5);
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });

  // Across the bar, from its top (left) edge: where the handle and the grab area lie, from their
  // drawn styles. Without a grab area of its own the bar is grabbed by its drawn band alone.
  function spans(bar: HTMLElement, drawn: number, horizontal: boolean) {
    const px = (text: string) => Number.parseFloat(text);
    const handle = bar.querySelector('[data-resize-handle]') as HTMLElement;
    const size = px(horizontal ? handle.style.height : handle.style.width);
    const end = drawn - px(horizontal ? handle.style.bottom : handle.style.right);
    const grabArea = bar.querySelector('[data-grab-area]') as HTMLElement | null;
    const grabStart = grabArea ? px(horizontal ? grabArea.style.top : grabArea.style.left) : 0;
    const grabSize = grabArea ? px(horizontal ? grabArea.style.height : grabArea.style.width) : drawn;
    return { handle: { start: end - size, end }, grab: { start: grabStart, end: grabStart + grabSize }, grabArea };
  }

  // Thin rows are what a new bar (6 units) looks like with the page zoomed far out.
  it.each([
    ['a new horizontal bar', 'horizontal', 6, 600, 6],
    ['a new vertical bar', 'vertical', 6, 600, 6],
    ['a thin horizontal bar on a wide page', 'horizontal', 4, 1080, 7.2],
    ['a thinnest vertical bar on a narrow page', 'vertical', 2, 300, 1],
    ['a thick horizontal bar', 'horizontal', 60, 600, 60],
    ['a thick vertical bar on a wide page', 'vertical', 30, 900, 45],
    ['a new horizontal bar zoomed far out', 'horizontal', 6, 100, 1],
    ['a new vertical bar zoomed far out', 'vertical', 6, 100, 1],
    ['a thinnest horizontal bar at the smallest zoom', 'horizontal', 2, 60, 0.2],
    ['a thickest vertical bar at the smallest zoom', 'vertical', 60, 60, 6],
    ['a thickest horizontal bar at the largest zoom', 'horizontal', 60, 4000, 400],
  ] as const)(
    '%s (%s, %i units, page %i px wide) moves when pressed anywhere on it and is resized beyond its grab area',
    (_name, axis, thickness, width, drawn) => {
      const horizontal = axis === 'horizontal';
      const size = horizontal ? 800 : width;
      const { element, handle } = show(makeBar({ axis, thickness, position: 0.5 }), width, 800);
      expect(Number.parseFloat(horizontal ? element().style.height : element().style.width)).toBeCloseTo(drawn);
      const { grab, handle: handleSpan, grabArea } = spans(element(), drawn, horizontal);

      // A press lands on the topmost element that lies under it; the handle is drawn last.
      const inside = (offset: number, span: { start: number; end: number }) =>
        offset >= span.start - 1e-9 && offset <= span.end + 1e-9;
      const target = (offset: number) => {
        if (inside(offset, handleSpan)) return handle();
        if (grabArea && inside(offset, grab)) return grabArea;
        if (inside(offset, { start: 0, end: drawn })) return element();
        return null;
      };
      // The page box's corner is at (100, 50) on screen.
      const at = (along: number) =>
        horizontal ? { clientX: 300, clientY: 50 + along } : { clientX: 100 + along, clientY: 250 };

      // The centre, anywhere on the drawn band, half a pixel past either edge (the browser rounds
      // to whole pixels when it hit-tests), and nearly 4 px to either side of the centre line.
      for (const offset of [drawn / 2, 0, drawn, drawn + 0.5, -0.5, drawn / 2 + 3.9, drawn / 2 - 3.9]) {
        const pressed = target(offset);
        expect(pressed, `a press ${offset} px from the edge lands on the bar`).not.toBeNull();
        const from = stored().position * size - drawn / 2 + offset;
        const to = from + (stored().position < 0.5 ? 1 : -1) * (size / 4);
        fireEvent.pointerDown(pressed!, { ...at(from), pointerId: 1 });
        fireEvent.pointerMove(pressed!, { ...at(to), pointerId: 1 });
        fireEvent.pointerUp(pressed!, { ...at(to), pointerId: 1 });
        expect(stored().thickness, `a press ${offset} px from the edge resized the bar`).toBe(thickness);
        expect(stored().position, `from ${from} to ${to}`).toBeCloseTo(to / size);
      }

      // The grab area is at least 8 px across and centred on the bar; the handle lies wholly
      // outside it, right after it.
      expect(grab.end - grab.start).toBeGreaterThanOrEqual(8 - 1e-9);
      expect((grab.start + grab.end) / 2).toBeCloseTo(drawn / 2);
      expect(handleSpan.start).toBeGreaterThanOrEqual(grab.end - 1e-9);
      expect(handleSpan.end).toBeGreaterThan(grab.end + 1);
      const edge = target(grab.end + 1);
      expect(edge).toBe(handle());
      const centre = stored().position * size;
      fireEvent.pointerDown(edge!, { ...at(centre + 1), pointerId: 2 });
      fireEvent.pointerMove(edge!, { ...at(centre + 4), pointerId: 2 });
      fireEvent.pointerUp(edge!, { ...at(centre + 4), pointerId: 2 });
      expect(stored().thickness).toBeCloseTo(Math.min(60, thickness + (3 * 2 * 600) / width));
    },
  );

  it('resizes a vertical bar by its right edge', () => {
    const { handle } = show(makeBar({ axis: 'vertical', thickness: 10 }), 600, 400);
    fireEvent.pointerDown(handle(), { clientX: 300, clientY: 10, pointerId: 2 });
    fireEvent.pointerMove(handle(), { clientX: 303.5, clientY: 90, pointerId: 2 });
    fireEvent.pointerUp(handle(), { clientX: 303.5, clientY: 90, pointerId: 2 });
    expect(stored().thickness).toBe(17);
  });

  it.each([
    ['navigate, toolbar open', 'navigate', true, 'auto', 'auto'],
    ['navigate, toolbar closed', 'navigate', false, 'auto', 'none'],
    ['erase', 'erase', true, 'auto', 'none'],
    ['draw', 'draw', true, 'none', 'none'],
    ['text', 'text', true, 'none', 'none'],
  ] as const)('with %s the bar takes input %s and the handle %s', (_name, tool, open, bar, handleInput) => {
    const { element, handle } = show(makeBar(), 600, 800, { tool, open });
    expect(element().style.pointerEvents).toBe(bar);
    expect(element().style.touchAction).toBe('none');
    expect(handle().style.pointerEvents).toBe(handleInput);
    // The grab area is invisible and takes input exactly when the bar does.
    const grabArea = element().querySelector('[data-grab-area]') as HTMLElement;
    expect([grabArea.style.pointerEvents, grabArea.style.background, grabArea.childElementCount]).toEqual(['', '', 0]);
  });

  it('toggles the selection on a click, outlined while selected; clicks in the handle are ignored', () => {
    const { element, handle } = show(makeBar({ id: 'nav-a' }));
    fireEvent.click(element());
    expect(store().selectedBarId).toBe('nav-a');
    expect(element().style.outline).toBe('2px solid #ffffff');
    fireEvent.click(handle());
    expect(store().selectedBarId).toBe('nav-a');
    fireEvent.click(element());
    expect(store().selectedBarId).toBeNull();
    expect(element().style.outline).toBe('');
  });

  // The browser follows a press and release on the bar with a click.
  it.each([
    ['a drag keeps a selected bar selected', true, 40, true],
    ['a drag leaves an unselected bar unselected', false, 40, false],
    ['a drag that ends where it began keeps the selection', true, [40, 0], true],
    ['a press and release in place selects', false, 0, true],
    ['a press and release in place unselects', true, 0, false],
    ['a press that trembles by 2 px is still a click', false, 2, true],
  ] as const)('%s', (_name, selectedBefore, moves, selectedAfter) => {
    const { element } = show(makeBar({ id: 'nav-a', axis: 'horizontal', position: 0.5 }), 600, 800);
    act(() => {
      store().setSelectedBarId(selectedBefore ? 'nav-a' : null);
    });
    const y = 50 + 400;
    fireEvent.pointerDown(element(), { clientX: 300, clientY: y, pointerId: 1 });
    for (const move of typeof moves === 'number' ? [moves] : moves)
      fireEvent.pointerMove(element(), { clientX: 300, clientY: y + move, pointerId: 1 });
    fireEvent.pointerUp(element(), { clientX: 300, clientY: y, pointerId: 1 });
    fireEvent.click(element());
    expect(store().selectedBarId).toBe(selectedAfter ? 'nav-a' : null);
    expect(element().getAttribute('aria-pressed')).toBe(String(selectedAfter));

    // The next click counts again, also after a drag that was cancelled.
    fireEvent.pointerDown(element(), { clientX: 300, clientY: y, pointerId: 1 });
    fireEvent.pointerUp(element(), { clientX: 300, clientY: y, pointerId: 1 });
    fireEvent.click(element());
    expect(store().selectedBarId).toBe(selectedAfter ? null : 'nav-a');
    fireEvent.pointerDown(element(), { clientX: 300, clientY: y, pointerId: 1 });
    fireEvent.pointerMove(element(), { clientX: 300, clientY: y + 40, pointerId: 1 });
    fireEvent.pointerCancel(element(), { pointerId: 1 });
    fireEvent.click(element());
    expect(store().selectedBarId).toBe(selectedAfter ? 'nav-a' : null);
  });

  it('with the erase tool a click deletes the bar and schedules one save', async () => {
    const { element } = show(makeBar({ id: 'nav-a' }), 600, 800, { tool: 'erase' });
    expect(element().style.cursor).toBe('crosshair');
    act(() => {
      store().setSelectedBarId('nav-a');
    });
    fireEvent.click(element());
    expect(store().annotation!.navigation_bars).toEqual([]);
    expect(store().selectedBarId).toBeNull();
    expect(screen.queryByRole('button', { name: 'Horizontal bar' })).toBeNull();
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });
});
