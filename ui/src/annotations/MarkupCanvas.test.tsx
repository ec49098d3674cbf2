import { act, fireEvent, render, screen } from '@testing-library/react';
import Konva from 'konva';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { recordAnnotationSaves } from '../testing/annotationSaves';
import { makePage } from './testing/annotationFixtures';
import { useAnnotationStore, type AnnotationTool } from './annotationStore';
import { MarkupCanvas } from './MarkupCanvas';
import type { LineShape, MarkupShape, TextShape } from './markupLayer';

const store = () => useAnnotationStore.getState();
const saves = recordAnnotationSaves({ projectId: 'proj-1' });

beforeEach(() => {
  store().setAnnotation(makePage());
});

function show(tool: AnnotationTool, width = 800, height = 1000) {
  store().setTool(tool);
  const view = render(<MarkupCanvas width={width} height={height} />);
  const content = () => view.container.querySelector('.konvajs-content') as HTMLElement;
  return { ...view, content };
}

// The stage's own pointer handling: press, moves and release at page-box pixels.
function mouse(content: HTMLElement, kind: 'mouseDown' | 'mouseMove' | 'mouseUp', x: number, y: number) {
  act(() => {
    fireEvent[kind](content, { clientX: x, clientY: y });
  });
}

function click(content: HTMLElement, x: number, y: number) {
  mouse(content, 'mouseDown', x, y);
  mouse(content, 'mouseUp', x, y);
}

// Answers whether the browser may go on with its default (false: the page prevented it).
function touch(content: HTMLElement, kind: 'touchStart' | 'touchMove' | 'touchEnd', points: [number, number][]) {
  const touches = points.map(([clientX, clientY], identifier) => ({ identifier, clientX, clientY }));
  let proceed = true;
  act(() => {
    proceed = fireEvent[kind](content, { touches: kind === 'touchEnd' ? [] : touches, changedTouches: touches, cancelable: true });
  });
  return proceed;
}

function node(id: string) {
  return Konva.stages[Konva.stages.length - 1].findOne(`#${id}`)!;
}

// A click that the stage's hit test resolves to a shape.
function clickShape(id: string) {
  act(() => {
    node(id).fire('click', { evt: new MouseEvent('click') }, true);
  });
}

const line = (id: string, fields: Partial<LineShape> = {}): LineShape => ({
  type: 'line',
  id,
  points: [0.1, 0.1, 0.2, 0.2],
  normalized: true,
  color: '#000000',
  strokeWidth: 4,
  opacity: 1,
  ...fields,
});

const text = (id: string, fields: Partial<TextShape> = {}): TextShape => ({
  type: 'text',
  id,
  x: 0.25,
  y: 0.5,
  normalized: true,
  text: 'k2tog',
  color: '#000000',
  fontSize: 24,
  opacity: 1,
  ...fields,
});

const ids = () => store().shapes.map((shape) => shape.id);

describe('MarkupCanvas', () => {
  it('renders nothing for a box without size', () => {
    for (const [width, height] of [
      [0, 100],
      [100, 0],
    ]) {
      const { container, unmount } = render(<MarkupCanvas width={width} height={height} />);
      expect(container).toBeEmptyDOMElement();
      unmount();
    }
  });

  it.each([
    ['navigate', 'none', 'auto', 'text'],
    ['draw', 'auto', 'none', 'crosshair'],
    ['text', 'auto', 'none', 'text'],
    ['erase', 'auto', 'none', 'crosshair'],
  ] as const)('with %s takes pointer input %s, touch gestures %s, cursor %s', (tool, pointer, touchAction, cursor) => {
    const { getByTestId, content } = show(tool);
    const container = getByTestId('markup-canvas');
    expect(container.style.pointerEvents).toBe(pointer);
    expect(container.style.touchAction).toBe(touchAction);
    expect(container.style.width).toBe('800px');
    expect(content().parentElement!.style.cursor).toBe(cursor);
  });

  it('draws a line: every move adds a point, the shape is stored as fractions on release and saved', async () => {
    store().setStrokeColor('#22c55e');
    store().setStrokeWidth(7);
    store().setToolOpacity(0.5);
    const { content } = show('draw');
    mouse(content(), 'mouseDown', 80, 100);
    mouse(content(), 'mouseMove', 160, 200);
    mouse(content(), 'mouseMove', 160, 200);
    expect(store().shapes).toEqual([]);
    mouse(content(), 'mouseUp', 160, 200);

    expect(store().shapes).toHaveLength(1);
    expect(store().shapes[0]).toEqual({
      type: 'line',
      id: expect.stringMatching(/^\d+-\d+-[0-9a-z]{0,5}$/),
      points: [0.1, 0.1, 0.2, 0.2, 0.2, 0.2],
      normalized: true,
      color: '#22c55e',
      strokeWidth: 7,
      opacity: 0.5,
    });
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });

  it('ends the stroke on a release outside the page box; later moves over it add nothing', () => {
    const { content } = show('draw');
    mouse(content(), 'mouseDown', 80, 100);
    mouse(content(), 'mouseMove', 160, 200);
    act(() => {
      fireEvent.mouseUp(document.body, { clientX: 900, clientY: 900 });
    });
    mouse(content(), 'mouseMove', 400, 500);
    mouse(content(), 'mouseUp', 400, 500);
    expect(store().shapes).toHaveLength(1);
    expect((store().shapes[0] as LineShape).points).toEqual([0.1, 0.1, 0.2, 0.2]);
  });

  it('adds nothing for a press and release without movement', async () => {
    const { content } = show('draw');
    click(content(), 50, 50);
    await vi.advanceTimersByTimeAsync(500);
    expect(store().shapes).toEqual([]);
    expect(saves()).toHaveLength(0);
  });

  it('drops the stroke when a second finger comes; a new touch starts a new stroke', () => {
    const { content } = show('draw');
    touch(content(), 'touchStart', [[10, 10]]);
    touch(content(), 'touchMove', [[20, 20]]);
    touch(content(), 'touchMove', [
      [20, 20],
      [300, 300],
    ]);
    touch(content(), 'touchEnd', [[20, 20]]);
    expect(store().shapes).toEqual([]);

    touch(content(), 'touchStart', [[400, 500]]);
    touch(content(), 'touchMove', [[480, 600]]);
    touch(content(), 'touchEnd', [[480, 600]]);
    expect(store().shapes).toHaveLength(1);
    expect((store().shapes[0] as LineShape).points).toEqual([0.5, 0.5, 0.6, 0.6]);
  });

  it('draws stored shapes at the box size: fractions scale, pixels and widths stay', () => {
    store().setShapes([
      line('n', { points: [0.1, 0.5, 0.5, 1] }),
      line('p', { normalized: false, points: [10, 20, 30, 40] }),
      text('t', { fontSize: 8 }),
    ]);
    show('navigate', 400, 200);
    expect((node('n') as Konva.Line).points()).toEqual([40, 100, 200, 200]);
    expect((node('n') as Konva.Line).strokeWidth()).toBe(4);
    expect((node('n') as Konva.Line).tension()).toBe(0.5);
    expect((node('p') as Konva.Line).points()).toEqual([10, 20, 30, 40]);
    const drawn = node('t') as Konva.Text;
    expect([drawn.x(), drawn.y(), drawn.fontSize(), drawn.text()]).toEqual([100, 100, 12, 'k2tog']);
    expect(store().shapes[2]).toMatchObject({ fontSize: 8 });
  });

  describe('text tool', () => {
    it('opens a box, commits it on a click elsewhere, ignores a click within 300 ms, then opens again', async () => {
      store().setStrokeColor('#3b82f6');
      store().setFontSize(30);
      const { content } = show('text');
      click(content(), 200, 500);
      const field = screen.getByRole('textbox', { name: 'Text' });
      expect(field).toHaveFocus();
      expect(field.style.left).toBe('200px');
      fireEvent.change(field, { target: { value: '  row 12\nrepeat  ' } });

      click(content(), 600, 600);
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(store().shapes).toEqual([
        {
          type: 'text',
          id: expect.any(String),
          x: 0.25,
          y: 0.5,
          normalized: true,
          text: 'row 12\nrepeat',
          color: '#3b82f6',
          fontSize: 30,
          opacity: 1,
        },
      ]);

      await act(() => vi.advanceTimersByTimeAsync(200));
      click(content(), 100, 100);
      expect(screen.queryByRole('textbox')).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(100));
      click(content(), 100, 100);
      expect(screen.getByRole('textbox', { name: 'Text' })).toBeInTheDocument();
      await vi.advanceTimersByTimeAsync(500);
      expect(saves()).toHaveLength(1);
    });

    it('opens a box on a tap, and keeps it open: the made-up mouse click of the tap is suppressed', () => {
      const { content } = show('text');
      touch(content(), 'touchStart', [[40, 60]]);
      expect(touch(content(), 'touchEnd', [[40, 60]])).toBe(false);
      const field = screen.getByRole('textbox', { name: 'Text' });
      expect([field.style.left, field.style.top]).toEqual(['40px', '60px']);
    });

    it('commits with Done; a box of spaces or one left by Escape leaves no shape', async () => {
      const { content } = show('text');
      click(content(), 10, 10);
      fireEvent.change(screen.getByRole('textbox'), { target: { value: 'k1' } });
      fireEvent.pointerDown(screen.getByRole('button', { name: 'Done' }));
      expect(store().shapes.map((s) => (s as TextShape).text)).toEqual(['k1']);

      for (const leave of ['spaces', 'escape'] as const) {
        await act(() => vi.advanceTimersByTimeAsync(300));
        click(content(), 10, 10);
        const field = screen.getByRole('textbox');
        fireEvent.change(field, { target: { value: leave === 'spaces' ? '   ' : 'dropped' } });
        if (leave === 'spaces') fireEvent.pointerDown(screen.getByRole('button', { name: 'Done' }));
        else fireEvent.keyDown(field, { key: 'Escape' });
        expect(screen.queryByRole('textbox')).toBeNull();
        expect(store().shapes).toHaveLength(1);
      }
    });

    it('edits a text: it leaves the list, and comes back as a new shape at the end when committed', () => {
      store().setShapes([text('t', { text: 'old' }), line('l')]);
      store().setStrokeColor('#ef4444');
      show('text', 400, 200);
      clickShape('t');
      expect(ids()).toEqual(['l']);
      const field = screen.getByRole('textbox');
      expect(field).toHaveValue('old');
      expect([field.style.left, field.style.top]).toEqual(['100px', '100px']);
      fireEvent.change(field, { target: { value: 'new' } });
      fireEvent.pointerDown(screen.getByRole('button', { name: 'Done' }));
      expect(store().shapes).toHaveLength(2);
      expect(store().shapes[1]).toMatchObject({ type: 'text', text: 'new', color: '#ef4444', x: 0.25, y: 0.5 });
      expect(store().shapes[1].id).not.toBe('t');
    });

    it('puts an edited text back in its place on Escape, and saves the page', async () => {
      store().setShapes([line('a'), text('t', { text: 'keep' }), line('b')]);
      show('text');
      clickShape('t');
      fireEvent.change(screen.getByRole('textbox'), { target: { value: 'half typed' } });
      fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
      expect(store().shapes).toEqual([line('a'), text('t', { text: 'keep' }), line('b')]);
      await vi.advanceTimersByTimeAsync(500);
      expect(JSON.parse(saves()[0].annotation.markup_layer)).toEqual(store().shapes);
    });

    it('a save sent while a text is under edit keeps that text in its place', async () => {
      store().setShapes([line('a'), text('t', { text: 'keep' }), line('b')]);
      show('text');
      // A line erased just before: its save is still waiting when the text is clicked.
      act(() => store().scheduleSave());
      clickShape('t');
      fireEvent.change(screen.getByRole('textbox'), { target: { value: 'half typed' } });
      await act(() => vi.advanceTimersByTimeAsync(500));
      expect(saves()).toHaveLength(1);
      expect(JSON.parse(saves()[0]!.annotation.markup_layer)).toEqual([line('a'), text('t', { text: 'keep' }), line('b')]);
    });

    it.each([
      ['a new box, switching tool', null, () => store().setTool('draw')],
      ['a new box, closing the toolbar', null, () => store().toggleAnnotations()],
      ['an edited text, switching tool', 't', () => store().setTool('erase')],
    ])('keeps the open box on leaving the text tool: %s', async (_name, edited, leave) => {
      store().setShapes([text('t', { text: 'old' })]);
      store().setAnnotationsOpen(true);
      const { content } = show('text', 400, 200);
      if (edited) clickShape(edited);
      else click(content(), 100, 100);
      fireEvent.change(screen.getByRole('textbox'), { target: { value: ' p2 ' } });
      act(leave);
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(screen.queryByRole('button', { name: 'Done' })).toBeNull();
      const texts = store().shapes.map((s) => (s as TextShape).text);
      expect(texts).toEqual(edited ? ['p2'] : ['old', 'p2']);
      expect(store().shapes.at(-1)).toMatchObject({ x: 0.25, y: 0.5 });
      // An edited text keeps its id and look; a new box takes the toolbar's.
      if (edited) expect(store().shapes).toEqual([text('t', { text: 'p2' })]);
      else expect(store().shapes.at(-1)).toMatchObject({ color: '#c2723a', fontSize: 24, opacity: 1 });
      await vi.advanceTimersByTimeAsync(500);
      expect(JSON.parse(saves()[0]!.annotation.markup_layer)).toEqual(store().shapes);
    });

    it('commits an open box before editing another text, so nothing typed is lost', () => {
      store().setShapes([text('t', { text: 'second' })]);
      const { content } = show('text');
      click(content(), 10, 10);
      fireEvent.change(screen.getByRole('textbox'), { target: { value: 'first' } });
      clickShape('t');
      expect(store().shapes.map((s) => (s as TextShape).text)).toEqual(['first']);
      expect(screen.getByRole('textbox')).toHaveValue('second');
    });

    it('does nothing on a click on a line', () => {
      store().setShapes([line('l')]);
      show('text');
      clickShape('l');
      expect(ids()).toEqual(['l']);
      expect(screen.queryByRole('textbox')).toBeNull();
    });
  });

  describe('erase tool', () => {
    it.each([
      ['a line', 'l'],
      ['a text', 't'],
    ])('removes %s on a click and saves', async (_name, id) => {
      store().setShapes([line('l'), text('t')]);
      show('erase');
      clickShape(id);
      expect(ids()).toEqual(['l', 't'].filter((other) => other !== id));
      await vi.advanceTimersByTimeAsync(500);
      expect(saves()).toHaveLength(1);
    });

    it('removes nothing on a click of empty canvas', async () => {
      store().setShapes([line('l'), line('m', { points: [0.5, 0.5, 0.6, 0.6] })]);
      const { content } = show('erase');
      click(content(), 300, 300);
      expect(ids()).toEqual(['l', 'm']);
      await vi.advanceTimersByTimeAsync(500);
      expect(saves()).toHaveLength(0);
    });
  });

  it('with the draw tool a click on a shape changes nothing', () => {
    store().setShapes([line('l'), text('t')]);
    show('draw');
    clickShape('l');
    clickShape('t');
    expect(ids()).toEqual(['l', 't']);
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('keeps malformed elements of a stored layer without drawing them', () => {
    const broken = { type: 'line', id: 'broken' } as unknown as MarkupShape;
    store().setShapes([broken, line('l')]);
    show('navigate');
    expect(Konva.stages[Konva.stages.length - 1].find('Line').map((n) => n.id())).toEqual(['l']);
    expect(ids()).toEqual(['broken', 'l']);
  });
});
