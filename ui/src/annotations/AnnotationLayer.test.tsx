import { act, fireEvent, render, screen, within } from '@testing-library/react';
import Konva from 'konva';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnnotationPage } from '../api/types';
import { flushAll } from '../shell/flush';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { useProjectStore } from '../stores/projectStore';
import { passConfirmDelay } from '../testing/confirmDelay';
import { resetPage } from '../testing/resetStores';
import { annotationFiles, makeBar, makePage } from './testing/annotationFixtures';
import { AnnotationLayer } from './AnnotationLayer';
import { useAnnotationStore } from './annotationStore';
import { MarkupReadFailure } from './MarkupReadFailure';
import type { LineShape, MarkupShape, TextShape } from './markupLayer';

let bridge: FakeBridge;
let native: ReturnType<typeof annotationFiles>;
const store = () => useAnnotationStore.getState();

const stroke: LineShape = {
  type: 'line',
  id: 's1',
  points: [0.1, 0.1, 0.4, 0.4],
  normalized: true,
  color: '#c2723a',
  strokeWidth: 3,
  opacity: 1,
};

beforeEach(() => {
  vi.useFakeTimers();
  resetPage();
  native = annotationFiles(
    {
      'proj-1/pat-1-p0': makePage({
        navigation_bars: [makeBar({ id: 'nav-a' }), makeBar({ id: 'nav-b', axis: 'vertical' })],
      }),
    },
    ['proj-2'],
  );
  bridge = installFakeBridge(native.handlers);
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

async function settle() {
  await act(() => vi.advanceTimersByTimeAsync(0));
}

function layer(width = 600, height = 800, projectId = 'proj-1', page = 0) {
  return <AnnotationLayer patternId="pat-1" page={page} projectId={projectId} width={width} height={height} />;
}

// The page box with its layer, and beside it the strip that tells why a page takes no markup.
function pane(page = 3) {
  return (
    <>
      <div data-testid="page-box">{layer(600, 800, 'proj-1', page)}</div>
      <MarkupReadFailure />
    </>
  );
}
const pageBox = () => screen.getByTestId('page-box');

// A line dragged on the page's canvas with the Draw tool.
function dragStroke() {
  act(() => store().setTool('draw'));
  const content = pageBox().querySelector('.konvajs-content')!;
  act(() => {
    fireEvent.mouseDown(content, { clientX: 60, clientY: 80 });
    fireEvent.mouseMove(content, { clientX: 120, clientY: 160 });
    fireEvent.mouseUp(content, { clientX: 120, clientY: 160 });
  });
}

// A line drawn on the page in the store, as the canvas does it at the release.
function drawStroke() {
  act(() => {
    store().setShapes([...store().shapes, stroke]);
    store().scheduleSave();
  });
}

describe('AnnotationLayer', () => {
  it('loads the page record into the store and lays the canvas, then the bars in list order, over the page', async () => {
    const { container } = render(layer());
    await settle();
    expect(bridge.argsOf('get_annotations')).toEqual([{ patternId: 'pat-1', page: 0, projectId: 'proj-1' }]);
    expect(store().projectId).toBe('proj-1');
    const children = [...container.children];
    expect(children[0]).toHaveAttribute('data-testid', 'markup-canvas');
    expect(children.slice(1).map((el) => el.getAttribute('data-bar-id'))).toEqual(['nav-a', 'nav-b']);
  });

  it('still loads, but draws nothing, while the page box has no size', async () => {
    const { container } = render(layer(0, 800));
    await settle();
    expect(container).toBeEmptyDOMElement();
    expect(store().annotation?.navigation_bars).toHaveLength(2);
  });

  it('saves a line drawn just before a page step into the first page, and shows it on the way back', async () => {
    const { rerender } = render(layer());
    await settle();
    drawStroke();
    await act(() => vi.advanceTimersByTimeAsync(200));
    rerender(layer(600, 800, 'proj-1', 1));
    await settle();

    expect(bridge.names()).toEqual(['get_annotations', 'save_annotations', 'get_annotations']);
    expect(JSON.parse(native.file('proj-1', 'pat-1', 0)!.markup_layer)).toEqual([stroke]);
    expect(store().annotation!.page).toBe(1);
    expect(store().shapes).toEqual([]);

    rerender(layer(600, 800, 'proj-1', 0));
    await settle();
    expect(store().shapes).toEqual([stroke]);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(bridge.argsOf('save_annotations')).toHaveLength(1);
  });

  it('keeps a change made just before the page is shown anew (a zoom change) on screen', async () => {
    const first = render(layer());
    await settle();
    drawStroke();
    first.unmount();
    render(layer(900, 1200));
    await settle();
    expect(store().shapes).toEqual([stroke]);
    expect(native.file('proj-1', 'pat-1', 0)!.navigation_bars.map((bar) => bar.id)).toEqual(['nav-a', 'nav-b']);
  });

  it('holds no record while a page loads, and installs only the answer for the page now shown', async () => {
    const { rerender, container } = render(layer());
    await settle();
    const held: Array<() => void> = [];
    bridge.on(
      'get_annotations',
      (args) => new Promise((resolve) => held.push(() => resolve(native.handlers.get_annotations!(args)))),
    );
    rerender(layer(600, 800, 'proj-1', 1));
    await settle();
    expect(store().annotation).toBeNull();
    expect(container.querySelector('[data-bar-id]')).toBeNull();

    rerender(layer(600, 800, 'proj-1', 2));
    await act(async () => held[0]!());
    await settle();
    expect(store().annotation).toBeNull();
    act(() => store().addNavBar('horizontal'));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(bridge.argsOf('save_annotations')).toEqual([]);

    await act(async () => held[1]!());
    await settle();
    expect(store().annotation!.page).toBe(2);
  });

  it('after a failed load draws and saves nothing for that page, instead of the page shown before', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { rerender } = render(layer());
    await settle();
    bridge.fail('get_annotations', 'JSON error: expected value at line 1 column 1');
    rerender(layer(600, 800, 'proj-1', 2));
    await settle();
    expect(error).toHaveBeenCalledWith(expect.any(String), 'JSON error: expected value at line 1 column 1');
    expect(store().annotation).toBeNull();
    expect(document.querySelector('[data-bar-id]')).toBeNull();

    act(() => store().addNavBar('horizontal'));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(bridge.argsOf('save_annotations')).toEqual([]);
  });

  // Each a page file that is there: what reading it gives.
  it.each([
    ['not UTF-8', 'IO error: stream did not contain valid UTF-8'],
    ['refused by the system', 'IO error: Permission denied (os error 13)'],
    ['not JSON', 'JSON error: expected value at line 1 column 1'],
  ])('a page whose markup file is %s says why beside the page, takes no markup and saves nothing', async (_name, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.uninstall();
    native = annotationFiles({}, ['proj-1'], { 'proj-1/pat-1-p3': reason });
    bridge = installFakeBridge(native.handlers);
    const { rerender } = render(pane(3));
    await settle();
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent("This page's markup can't be opened");
    expect(notice).toHaveTextContent(reason);
    expect(error).toHaveBeenCalledWith(expect.any(String), reason);
    // Nothing over the page: no canvas, no bars, nor the box.
    expect(pageBox()).toBeEmptyDOMElement();

    // A line, a bar, the save delay, the window closing and a page step send nothing for it.
    act(() => {
      store().setAnnotationsOpen(true);
      store().setTool('draw');
    });
    drawStroke();
    act(() => store().addNavBar('horizontal'));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => flushAll());
    rerender(pane(4));
    await settle();
    expect(bridge.names()).toEqual(['get_annotations', 'get_annotations']);

    // The next page has no file yet: it opens blank and takes markup.
    expect(screen.queryByRole('alert')).toBeNull();
    expect(pageBox().querySelector('[data-testid="markup-canvas"]')).not.toBeNull();
    expect(store().shapes).toEqual([]);
    drawStroke();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(bridge.argsOf('save_annotations').map((args) => (args.annotation as AnnotationPage).page)).toEqual([4]);
    expect(native.file('proj-1', 'pat-1', 3)).toBeUndefined();
  });

  const unreadable = 'JSON error: expected value at line 1 column 1';
  const refused = 'IO error: Permission denied (os error 13)';
  const press = (name: string) => fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name }));
  const askStartOver = () => {
    press('Start over');
    return screen.getByRole('alertdialog', { name: "Start this page's markup over?" });
  };
  const confirmStartOver = () => {
    const box = askStartOver();
    passConfirmDelay();
    fireEvent.click(within(box).getByRole('button', { name: 'Start over' }));
  };
  const savedPages = () => bridge.argsOf('save_annotations') as { annotation: AnnotationPage; projectId: string }[];
  const storedPage = makePage({ page: 3, navigation_bars: [makeBar({ id: 'nav-a' })], markup_layer: JSON.stringify([stroke]) });

  function showUnreadablePage() {
    bridge.uninstall();
    native = annotationFiles({}, ['proj-1'], { 'proj-1/pat-1-p3': unreadable });
    bridge = installFakeBridge(native.handlers);
    return render(pane(3));
  }

  // Each a way out of the box of an unreadable page: the command it sends, held until the box is
  // seen to stay meanwhile, and what the page shows once it is answered.
  it.each([
    {
      way: 'Try again, the file now reads',
      held: 'get_annotations',
      go: () => {
        native.replaceFile('proj-1', 'pat-1', 3, storedPage);
        press('Try again');
      },
      shows: { shapes: [stroke], bars: ['nav-a'] },
      sent: ['get_annotations', 'get_annotations'],
    },
    {
      way: 'Try again, still unreadable',
      held: 'get_annotations',
      go: () => {
        native.replaceFile('proj-1', 'pat-1', 3, refused);
        press('Try again');
      },
      shows: { reason: refused },
      sent: ['get_annotations', 'get_annotations'],
    },
    {
      way: 'Start over, confirmed',
      held: 'save_annotations',
      go: confirmStartOver,
      shows: { shapes: [], bars: [] },
      sent: ['get_annotations', 'save_annotations'],
    },
    {
      way: 'Start over, refused',
      held: 'save_annotations',
      go: () => {
        bridge.fail('save_annotations', 'IO error: Read-only file system (os error 30)');
        confirmStartOver();
      },
      shows: { reason: unreadable },
      sent: ['get_annotations', 'save_annotations'],
    },
    {
      way: 'Start over, cancelled',
      held: null,
      go: () => {
        const box = askStartOver();
        expect(box).toHaveTextContent(
          "The page's stored markup file will be replaced by a blank page. Its markup and bars can't be brought back by Purlwick.",
        );
        passConfirmDelay();
        fireEvent.click(within(box).getByRole('button', { name: 'Cancel' }));
        expect(screen.queryByRole('alertdialog')).toBeNull();
      },
      shows: { reason: unreadable },
      sent: ['get_annotations'],
    },
  ])('the unreadable page\'s box: $way', async ({ held, go, shows, sent }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showUnreadablePage();
    await settle();
    const releases = held === null ? [] : bridge.hold(held);
    go();
    await settle();
    // No blank page in between: the box stays until the answer, and nothing is laid over the page.
    expect(screen.getByRole('alert')).toHaveTextContent(unreadable);
    expect(pageBox()).toBeEmptyDOMElement();
    await act(async () => releases.forEach((release) => release()));
    await settle();
    expect(bridge.names()).toEqual(sent);

    if (shows.reason !== undefined) {
      expect(screen.getByRole('alert')).toHaveTextContent(shows.reason);
      expect(pageBox()).toBeEmptyDOMElement();
      return;
    }
    expect(screen.queryByRole('alert')).toBeNull();
    expect(pageBox().querySelector('[data-testid="markup-canvas"]')).not.toBeNull();
    expect(store().shapes).toEqual(shows.shapes);
    expect([...pageBox().querySelectorAll('[data-bar-id]')].map((bar) => bar.getAttribute('data-bar-id'))).toEqual(shows.bars);
    const before = savedPages().length;
    if (held === 'save_annotations') {
      // The blank record the native side answers for a page never saved.
      expect(savedPages()).toEqual([
        {
          projectId: 'proj-1',
          annotation: {
            version: 1,
            pattern_id: 'pat-1',
            page: 3,
            navigation_bars: [],
            markup_layer: '[]',
            updated_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
          },
        },
      ]);
    }

    // And the page takes markup from there.
    dragStroke();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(savedPages()).toHaveLength(before + 1);
    const saved = JSON.parse(native.file('proj-1', 'pat-1', 3)!.markup_layer) as MarkupShape[];
    expect(saved).toEqual([...shows.shapes, expect.objectContaining({ type: 'line', points: [0.1, 0.1, 0.2, 0.2] })]);
  });

  // A read of the page answered after a newer read or start over: two presses of "Try again", or
  // "Try again" then a start over. What was asked for last stays.
  it.each([
    { order: 'an old failure after a newer success', first: refused, second: storedPage },
    { order: 'an old success after a newer failure', first: storedPage, second: refused },
    { order: 'an old failure after a start over', first: refused, second: null },
    { order: 'an old success after a start over', first: storedPage, second: null },
  ])('a late page answer never replaces a newer one: $order', async ({ first, second }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    showUnreadablePage();
    await settle();
    const reads = bridge.hold('get_annotations');
    const saves = bridge.hold('save_annotations');
    native.replaceFile('proj-1', 'pat-1', 3, first);
    press('Try again');
    await settle();
    if (second === null) {
      confirmStartOver();
    } else {
      native.replaceFile('proj-1', 'pat-1', 3, second);
      press('Try again');
    }
    await settle();
    const newerShown = () => {
      if (typeof second === 'string') {
        expect(screen.getByRole('alert')).toHaveTextContent(second);
        expect(pageBox()).toBeEmptyDOMElement();
      } else {
        expect(screen.queryByRole('alert')).toBeNull();
        expect(store().shapes).toEqual(second === null ? [] : [stroke]);
        expect(pageBox().querySelectorAll('[data-bar-id]')).toHaveLength(second === null ? 0 : 1);
      }
    };
    await act(async () => (second === null ? saves[0]! : reads[1]!)());
    await settle();
    newerShown();
    await act(async () => reads[0]!());
    await settle();
    newerShown();
  });

  // The page goes off screen (another pattern still loading, or one that can't be shown): the
  // reason, and so its ways out, go with it, whenever the failure is answered.
  it.each(['before', 'after'])('a page that can\'t be read, its failure answered %s its layer left, leaves no box behind', async (when) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.uninstall();
    native = annotationFiles({}, ['proj-1'], { 'proj-1/pat-1-p3': unreadable });
    bridge = installFakeBridge(native.handlers);
    const reads = bridge.hold('get_annotations');
    const { rerender } = render(pane(3));
    await settle();
    if (when === 'before') {
      await act(async () => reads[0]!());
      await settle();
      expect(screen.getByRole('alert')).toHaveTextContent(unreadable);
    }
    rerender(<MarkupReadFailure />);
    if (when === 'after') await act(async () => reads[0]!());
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(bridge.names()).toEqual(['get_annotations']);
  });

  it('loads again for another project and sends its saves there', async () => {
    const { rerender } = render(layer());
    await settle();
    rerender(layer(600, 800, 'proj-2'));
    await settle();
    act(() => store().addNavBar('horizontal'));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(bridge.argsOf('get_annotations').map((args) => args.projectId)).toEqual(['proj-1', 'proj-2']);
    expect(native.file('proj-2', 'pat-1', 0)!.navigation_bars).toHaveLength(1);
  });

  // However a text box still open is left, other than by "Done", a click on the page or Escape,
  // it is kept in the record of the page it was typed on: a new box as "Done" keeps it, a text
  // under edit with its own id, look and place, or as it was when left unchanged or blank.
  // The page: a text in black, size 16, half opaque, a line drawn after it, then another text.
  const storedText: TextShape = { type: 'text', id: 't', x: 0.4, y: 0.3, normalized: true, text: 'old', color: '#000000', fontSize: 16, opacity: 0.5 };
  const otherText: TextShape = { type: 'text', id: 'n', x: 0.1, y: 0.9, normalized: true, text: 'k2', color: '#22c55e', fontSize: 32, opacity: 0.8 };
  const stored: MarkupShape[] = [storedText, stroke, otherText];
  const typedBox: TextShape = { type: 'text', id: 'new', x: 0.25, y: 0.5, normalized: true, text: 'p2tog', color: '#c2723a', fontSize: 24, opacity: 1 };
  describe.each([
    { kind: 'a new box', edited: false, typed: ' p2tog ', kept: [...stored, typedBox], saves: 1 },
    { kind: 'a text under edit', edited: true, typed: ' p2tog ', kept: [{ ...storedText, text: 'p2tog' }, stroke, otherText], saves: 1 },
    { kind: 'a text under edit left unchanged', edited: true, typed: ' old ', kept: stored, saves: 0 },
    { kind: 'a text under edit left blank', edited: true, typed: '   ', kept: stored, saves: 0 },
  ])('with $kind open', ({ edited, typed, kept, saves }) => {
    const showLayer = (props: Partial<Parameters<typeof AnnotationLayer>[0]> = {}) =>
      render(<AnnotationLayer patternId="pat-1" page={0} projectId="proj-1" width={600} height={800} {...props} />);
    type View = ReturnType<typeof showLayer>;
    const clickText = (id: string) =>
      act(() => {
        Konva.stages[Konva.stages.length - 1]!.findOne(`#${id}`)!.fire('click', { evt: new MouseEvent('click') }, true);
      });

    it.each([
      ['a page step', (view: View) => (view.unmount(), showLayer({ page: 1 }))],
      ['a zoom change', (view: View) => (view.unmount(), showLayer({ width: 900, height: 1200 }))],
      ['another pattern', (view: View) => (view.unmount(), showLayer({ patternId: 'pat-2' }))],
      ['leaving the project', (view: View) => {
        act(() => useProjectStore.getState().setActiveProject(null));
        view.unmount();
      }],
      ['the window closing', () => flushAll()],
      ['a change of tool', () => act(() => store().setTool('draw'))],
      ['hiding the markup', () => act(() => store().toggleAnnotations())],
      ['a click on another text', () => clickText('n')],
    ])('keeps it on %s', async (_way, leave) => {
      native.files.set('proj-1/pat-1-p0', makePage({ markup_layer: JSON.stringify(stored) }));
      useProjectStore.setState({ activeProjectId: 'proj-1' });
      const view = showLayer();
      await settle();
      act(() => {
        store().setAnnotationsOpen(true);
        store().setTool('text');
      });
      if (edited) {
        clickText('t');
      } else {
        const content = view.container.querySelector('.konvajs-content')!;
        act(() => {
          fireEvent.mouseDown(content, { clientX: 150, clientY: 400 });
          fireEvent.mouseUp(content, { clientX: 150, clientY: 400 });
        });
      }
      fireEvent.change(screen.getByRole('textbox', { name: 'Text' }), { target: { value: typed } });

      await act(async () => {
        await leave(view);
      });
      await act(() => vi.advanceTimersByTimeAsync(1000));

      const layerText = native.file('proj-1', 'pat-1', 0)!.markup_layer;
      const saved = JSON.parse(layerText) as MarkupShape[];
      if (edited) {
        // Written back with each shape's own keys in their order.
        expect(layerText).toBe(JSON.stringify(kept));
      } else {
        expect(saved).toEqual([...stored, { ...typedBox, id: expect.any(String) }]);
        expect(saved.at(-1)!.id).not.toBe('t');
      }
      expect(bridge.argsOf('save_annotations')).toHaveLength(saves);
    });
  });
});
