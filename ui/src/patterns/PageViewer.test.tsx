import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { platform, resetPlatform } from '../testing/fakePlatform';
import { resetPage } from '../testing/resetStores';
import { PageViewer } from './PageViewer';
import { FIT_WIDTH, patternScrollPosition, usePatternStore } from './patternStore';
import type { PageOverlay } from './viewerParts';
import { FakeResizeObserver, layOut, patternMeta, touch, type Layout } from './testing/viewerSupport';

vi.mock('../platform', () => import('../testing/fakePlatform').then((m) => m.platformModule(true)));
vi.mock('./lazyPdfJsViewer', () => ({
  LazyPdfJsViewer: (props: { pattern: { id: string } }) => <p>in-page viewer for {props.pattern.id}</p>,
}));

let bridge: FakeBridge;

const overlay: PageOverlay = (props) => (
  <div data-testid="layer" data-size={`${props.width}x${props.height}`} data-project={props.projectId} data-page={props.page} />
);

beforeEach(() => {
  resetPage();
  resetPlatform();
  FakeResizeObserver.instances = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  bridge = installFakeBridge()
    .on('render_pdf_page', (args) => `data:image/jpeg;base64,${String(args.page)}@${String(args.scale)}`)
    .on('get_pattern_asset_uri', (args) => `data:image/png;base64,${String(args.patternId)}`);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// The viewer shows the pattern the store has on screen, as in the pane.
function renderViewer(meta = patternMeta(), onScrollChange = vi.fn()) {
  usePatternStore.setState({ activePatternId: meta.id });
  const view = render(<PageViewer pattern={meta} projectId="proj-1" onScrollChange={onScrollChange} overlay={overlay} />);
  return { ...view, onScrollChange };
}

async function pageImage(): Promise<HTMLImageElement> {
  return (await screen.findByRole('img', { name: 'Cable Chart' })) as HTMLImageElement;
}

function scrollAreaOf(image: HTMLElement): HTMLElement {
  return image.parentElement!.parentElement!;
}

const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));

describe('PageViewer fetching', () => {
  it('asks for the file or a rendered page at the zoom factor, scale 1 in the fit modes', async () => {
    const cases: { fileType: 'pdf' | 'image'; page: number; zoom: number; cmd: string; args: object; src: string }[] = [
      { fileType: 'pdf', page: 0, zoom: 0, cmd: 'render_pdf_page', args: { patternId: 'pat-1', page: 0, scale: 1 }, src: '0@1' },
      { fileType: 'pdf', page: 2, zoom: -1, cmd: 'render_pdf_page', args: { patternId: 'pat-1', page: 2, scale: 1 }, src: '2@1' },
      { fileType: 'pdf', page: 1, zoom: 1.5, cmd: 'render_pdf_page', args: { patternId: 'pat-1', page: 1, scale: 1.5 }, src: '1@1.5' },
      { fileType: 'image', page: 0, zoom: 2, cmd: 'get_pattern_asset_uri', args: { patternId: 'pat-1' }, src: 'pat-1' },
    ];
    for (const { fileType, page, zoom, cmd, args, src } of cases) {
      bridge.clearCalls();
      usePatternStore.setState({ currentPage: page, patternZoom: zoom });
      const { unmount } = renderViewer(patternMeta({ file_type: fileType }));
      expect(screen.getByText('Loading…')).toBeInTheDocument();
      expect((await pageImage()).src).toContain(src);
      expect(bridge.calls).toEqual([{ cmd, args }]);
      unmount();
    }
  });

  it('fetches again on each page or zoom change, for images too, showing "Loading…" meanwhile', async () => {
    renderViewer(patternMeta({ file_type: 'image' }));
    await pageImage();
    act(() => usePatternStore.getState().setCurrentPage(1));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(screen.queryByTestId('layer')).toBeNull();
    await pageImage();
    act(() => usePatternStore.getState().setPatternZoom(2));
    await pageImage();
    expect(bridge.names()).toEqual(['get_pattern_asset_uri', 'get_pattern_asset_uri', 'get_pattern_asset_uri']);
  });

  it('shows only the answer for the page now on screen', async () => {
    const answers: Record<number, (uri: string) => void> = {};
    bridge.on('render_pdf_page', (args) => new Promise((resolve) => (answers[args.page as number] = resolve)));
    renderViewer();
    act(() => usePatternStore.getState().setCurrentPage(1));
    await waitFor(() => expect(answers[1]).toBeDefined());
    await act(async () => answers[1]!('data:image/jpeg;base64,second'));
    await act(async () => answers[0]!('data:image/jpeg;base64,first'));
    expect((await pageImage()).src).toContain('second');
  });

  it('shows a failure in place of the page, with a fixed text for the in-page fallback', async () => {
    const cases = [
      { text: 'Not found: page 7: no such page', shown: 'Not found: page 7: no such page' },
      { text: 'USE_PDFJS', shown: 'PDF.js fallback not yet implemented for this platform.' },
    ];
    for (const { text, shown } of cases) {
      bridge.fail('render_pdf_page', text);
      const { unmount } = renderViewer();
      const message = await screen.findByText(shown);
      expect(message).toHaveStyle({ color: 'var(--color-danger)' });
      expect(screen.queryByRole('img')).toBeNull();
      unmount();
    }
  });

  it('hands PDFs to the in-page viewer on Android, but shows images itself', async () => {
    platform.android = true;
    const { unmount } = renderViewer();
    expect(await screen.findByText('in-page viewer for pat-1')).toBeInTheDocument();
    expect(bridge.names()).toEqual([]);
    unmount();
    renderViewer(patternMeta({ file_type: 'image' }));
    await pageImage();
    expect(bridge.names()).toEqual(['get_pattern_asset_uri']);
  });

  it('sizes the page by the zoom setting and hands the measured page box to the annotation layer', async () => {
    const cases = [
      { zoom: 0, width: 'auto', height: '100%', boxHeight: '100%' },
      { zoom: -1, width: '100%', height: 'auto', boxHeight: '' },
      { zoom: 1.5, width: '150%', height: 'auto', boxHeight: '' },
    ];
    for (const { zoom, width, height, boxHeight } of cases) {
      usePatternStore.setState({ patternZoom: zoom });
      const { unmount } = renderViewer();
      const image = await pageImage();
      expect(image.style.width).toBe(width);
      expect(image.style.height).toBe(height);
      expect(image.parentElement!.style.height).toBe(boxHeight);
      expect(image).toHaveAttribute('draggable', 'false');
      unmount();
    }
    usePatternStore.setState({ currentPage: 2 });
    renderViewer();
    const image = await pageImage();
    expect(screen.getByTestId('layer')).toHaveAttribute('data-size', '0x0');
    layOut(image, { offsetWidth: 420, offsetHeight: 600 });
    act(() => FakeResizeObserver.fireFor(image));
    expect(screen.getByTestId('layer')).toHaveAttribute('data-size', '420x600');
    expect(screen.getByTestId('layer')).toHaveAttribute('data-project', 'proj-1');
    expect(screen.getByTestId('layer')).toHaveAttribute('data-page', '2');
  });
});

describe('PageViewer pages rendered ahead', () => {
  const renderedPages = () => bridge.argsOf('render_pdf_page').map((args) => [args.page, args.scale]);

  it('renders the pages beside the one shown once its image has loaded', async () => {
    const cases: { page: number; zoom: number; count: number | null; ahead: number[][] }[] = [
      { page: 0, zoom: 0, count: 3, ahead: [[1, 1]] },
      { page: 1, zoom: -1, count: 3, ahead: [[2, 1], [0, 1]] },
      { page: 2, zoom: 1.5, count: 3, ahead: [[1, 1.5]] },
      { page: 0, zoom: 0, count: 1, ahead: [] },
      { page: 0, zoom: 0, count: null, ahead: [] },
    ];
    for (const { page, zoom, count, ahead } of cases) {
      resetPage();
      usePatternStore.setState({ currentPage: page, patternZoom: zoom });
      const { unmount } = renderViewer(patternMeta({ page_count: count }));
      const image = await pageImage();
      expect(renderedPages()).toEqual([[page, zoom > 0 ? zoom : 1]]);
      bridge.clearCalls();
      fireEvent.load(image);
      await waitFor(() => expect(renderedPages()).toEqual(ahead));
      unmount();
      bridge.clearCalls();
    }
  });

  it('shows a page or zoom setting whose picture is ready at once, in the same scroll area', async () => {
    const steps: { change: () => void; src: string; page: string; display: number }[] = [
      { change: () => usePatternStore.getState().setCurrentPage(1), src: '1@1', page: '1', display: 0.6 },
      { change: () => usePatternStore.getState().setPatternZoom(FIT_WIDTH), src: '0@1', page: '0', display: 1 },
    ];
    for (const { change, src, page, display } of steps) {
      resetPage();
      const { unmount, onScrollChange } = renderViewer();
      const first = await pageImage();
      const area = scrollAreaOf(first);
      layOut(area, { clientWidth: 1000, clientHeight: 800, scrollWidth: 2000, scrollHeight: 1000, scrollLeft: 0, scrollTop: 0 });
      layOut(first, { naturalWidth: 800, naturalHeight: 800, complete: true } as Layout);
      fireEvent.load(first);
      await waitFor(() => expect(area.querySelectorAll('img')).toHaveLength(2));
      for (const image of area.querySelectorAll('img')) layOut(image, { naturalWidth: 600, naturalHeight: 800, complete: true } as Layout);
      area.scrollLeft = 1000;
      area.scrollTop = 250;
      fireEvent.scroll(area);
      bridge.clearCalls();

      act(change);
      expect(screen.queryByText('Loading…')).toBeNull();
      const shown = screen.getByRole('img', { name: 'Cable Chart' });
      expect(shown.getAttribute('src')).toContain(src);
      expect(scrollAreaOf(shown)).toBe(area);
      expect([area.scrollLeft, area.scrollTop]).toEqual([0, 0]);
      // The annotation layer comes anew for what is shown.
      expect(screen.getByTestId('layer')).toHaveAttribute('data-page', page);
      await nextFrame();
      await nextFrame();
      expect(onScrollChange).toHaveBeenLastCalledWith(0, 0);
      expect(usePatternStore.getState().displayZoom).toBe(display);
      expect(bridge.names().filter((name) => name === 'render_pdf_page').length).toBeLessThanOrEqual(1);
      expect(bridge.argsOf('render_pdf_page').map((args) => args.page)).not.toContain(Number(page));
      unmount();
    }
  });

  it('shows "Loading…" for a page whose render is still under way, and asks for it only once', async () => {
    const answers: Record<number, (uri: string) => void> = {};
    bridge.on('render_pdf_page', (args) =>
      args.page === 0 ? 'data:image/jpeg;base64,first' : new Promise((resolve) => (answers[args.page as number] = resolve)),
    );
    renderViewer();
    fireEvent.load(await pageImage());
    await waitFor(() => expect(answers[1]).toBeDefined());

    act(() => usePatternStore.getState().setCurrentPage(1));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await act(async () => answers[1]!('data:image/jpeg;base64,second'));
    expect((await pageImage()).src).toContain('second');
    expect(bridge.argsOf('render_pdf_page').map((args) => args.page)).toEqual([0, 1]);
  });
  it('reports the fresh scroll area of a ready page shown again after "Loading…"', async () => {
    bridge.on('render_pdf_page', (args) =>
      args.page === 2 ? new Promise(() => undefined) : `data:image/jpeg;base64,${String(args.page)}@${String(args.scale)}`,
    );
    const { onScrollChange } = renderViewer();
    const first = await pageImage();
    const area = { clientWidth: 800, clientHeight: 600, scrollWidth: 2000, scrollHeight: 1000, scrollLeft: 0, scrollTop: 0 };
    layOut(scrollAreaOf(first), area);
    fireEvent.load(first);
    await nextFrame();
    scrollAreaOf(first).scrollLeft = 1000;
    fireEvent.scroll(scrollAreaOf(first));
    expect(onScrollChange).toHaveBeenLastCalledWith(0.5, 0);

    act(() => usePatternStore.getState().setCurrentPage(2));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    act(() => usePatternStore.getState().setCurrentPage(0));
    const again = screen.getByRole('img', { name: 'Cable Chart' });
    expect(again).not.toBe(first);
    layOut(scrollAreaOf(again), area);
    fireEvent.load(again);
    await nextFrame();
    expect(onScrollChange).toHaveBeenLastCalledWith(0, 0);
  });
});

describe('PageViewer fit measurement', () => {
  it('measures what the fit mode amounts to when the image loads', async () => {
    const cases: { zoom: number; view: [number, number]; natural: [number, number]; expected: number }[] = [
      { zoom: 0, view: [1000, 800], natural: [600, 800], expected: 0.6 },
      { zoom: 0, view: [500, 900], natural: [1000, 700], expected: 2.57 },
      { zoom: -1, view: [1000, 800], natural: [600, 800], expected: 1 },
      // No measurement with a factor, a hidden viewer or an image without height.
      { zoom: 1.5, view: [1000, 800], natural: [600, 800], expected: 0.33 },
      { zoom: 0, view: [0, 0], natural: [600, 800], expected: 0.33 },
      { zoom: 0, view: [1000, 800], natural: [0, 0], expected: 0.33 },
    ];
    for (const { zoom, view, natural, expected } of cases) {
      usePatternStore.setState({ patternZoom: zoom, displayZoom: 0.33 });
      const { unmount } = renderViewer();
      const image = await pageImage();
      layOut(scrollAreaOf(image), { clientWidth: view[0], clientHeight: view[1] });
      layOut(image, { naturalWidth: natural[0], naturalHeight: natural[1] });
      fireEvent.load(image);
      expect(usePatternStore.getState().displayZoom).toBe(expected);
      unmount();
    }
  });
});

describe('PageViewer zoom gestures', () => {
  it('zooms by a tenth per Ctrl or Meta wheel step from the size on screen', async () => {
    const cases: { zoom: number; display: number; deltaY: number; keys: object; expected: number; handled: boolean }[] = [
      { zoom: 0, display: 0.63, deltaY: 100, keys: { ctrlKey: true }, expected: 0.5, handled: true },
      { zoom: 0, display: 0.63, deltaY: -100, keys: { ctrlKey: true }, expected: 0.7, handled: true },
      { zoom: 4, display: 1, deltaY: -100, keys: { metaKey: true }, expected: 4, handled: true },
      { zoom: 0.1, display: 1, deltaY: 100, keys: { ctrlKey: true }, expected: 0.1, handled: true },
      { zoom: 1, display: 1, deltaY: 0, keys: { ctrlKey: true }, expected: 1.1, handled: true },
      { zoom: 1, display: 1, deltaY: 100, keys: {}, expected: 1, handled: false },
    ];
    for (const { zoom, display, deltaY, keys, expected, handled } of cases) {
      usePatternStore.setState({ patternZoom: zoom, displayZoom: display });
      const { unmount } = renderViewer();
      const notCancelled = fireEvent.wheel(scrollAreaOf(await pageImage()), { deltaY, ...keys });
      expect(notCancelled).toBe(!handled);
      expect(usePatternStore.getState().patternZoom).toBe(expected);
      unmount();
    }
  });

  it('zooms by the change in finger distance, also after the zoom step replaced the page', async () => {
    const cases: { zoom: number; display: number; from: number; to: number; expected: number }[] = [
      { zoom: 1, display: 1, from: 100, to: 150, expected: 1.5 },
      { zoom: 1, display: 1, from: 150, to: 100, expected: 0.67 },
      { zoom: 0, display: 0.63, from: 100, to: 200, expected: 1.26 },
      { zoom: 3, display: 1, from: 100, to: 300, expected: 4 },
    ];
    for (const { zoom, display, from, to, expected } of cases) {
      usePatternStore.setState({ patternZoom: zoom, displayZoom: display });
      const { unmount } = renderViewer();
      const image = await pageImage();
      expect(touch(image, 'touchstart', [{ x: 0, y: 0 }, { x: from, y: 0 }])).toBe(false);
      expect(touch(image, 'touchmove', [{ x: 0, y: 0 }, { x: 0, y: to }])).toBe(false);
      expect(usePatternStore.getState().patternZoom).toBe(expected);
      unmount();
    }

    usePatternStore.setState({ patternZoom: 1 });
    renderViewer();
    const first = await pageImage();
    touch(first, 'touchstart', [{ x: 0, y: 0 }, { x: 100, y: 0 }]);
    touch(first, 'touchmove', [{ x: 0, y: 0 }, { x: 150, y: 0 }]);
    expect(usePatternStore.getState().patternZoom).toBe(1.5);
    await waitFor(() => expect(first.isConnected).toBe(false));
    await pageImage();
    // The fingers stay on the element they came down on, now gone from the page.
    touch(first, 'touchmove', [{ x: 0, y: 0 }, { x: 200, y: 0 }]);
    expect(usePatternStore.getState().patternZoom).toBe(2);
    touch(first, 'touchend', [{ x: 0, y: 0 }]);
    touch(first, 'touchmove', [{ x: 0, y: 0 }, { x: 300, y: 0 }]);
    expect(usePatternStore.getState().patternZoom).toBe(2);
  });

  it('leaves one-finger touches to the browser', async () => {
    usePatternStore.setState({ patternZoom: 1 });
    renderViewer();
    const image = await pageImage();
    expect(touch(image, 'touchstart', [{ x: 0, y: 0 }])).toBe(true);
    expect(touch(image, 'touchmove', [{ x: 0, y: 0 }, { x: 0, y: 300 }])).toBe(true);
    expect(usePatternStore.getState().patternZoom).toBe(1);
    expect(scrollAreaOf(image).style.touchAction).toBe('pan-x pan-y');
  });
});

describe('PageViewer scroll position', () => {
  const area = { clientWidth: 800, clientHeight: 600, scrollWidth: 2000, scrollHeight: 1000, scrollLeft: 0, scrollTop: 0 };

  it('restores the saved position once, at the first page shown, then reports fractions', async () => {
    patternScrollPosition.x = 0.3;
    patternScrollPosition.y = 0.5;
    const { onScrollChange } = renderViewer();
    const image = await pageImage();
    const scrollArea = scrollAreaOf(image);
    layOut(scrollArea, area);
    // Nothing reported before the position is restored.
    fireEvent.scroll(scrollArea);
    expect(onScrollChange).not.toHaveBeenCalled();

    fireEvent.load(image);
    await nextFrame();
    expect(scrollArea.scrollLeft).toBe(600);
    expect(scrollArea.scrollTop).toBe(500);
    expect(onScrollChange).toHaveBeenLastCalledWith(0.3, 0.5);

    scrollArea.scrollLeft = 1000;
    scrollArea.scrollTop = 250;
    fireEvent.scroll(scrollArea);
    expect(onScrollChange).toHaveBeenLastCalledWith(0.5, 0.25);

    // The next page comes in a fresh scroll area at its top-left corner.
    act(() => usePatternStore.getState().setCurrentPage(1));
    const next = await pageImage();
    layOut(scrollAreaOf(next), area);
    fireEvent.load(next);
    await nextFrame();
    expect(scrollAreaOf(next).scrollLeft).toBe(0);
    expect(onScrollChange).toHaveBeenLastCalledWith(0, 0);
  });

  it('reports 0 for content without size', async () => {
    const { onScrollChange } = renderViewer();
    const image = await pageImage();
    layOut(scrollAreaOf(image), { ...area, scrollWidth: 0, scrollHeight: 0 });
    fireEvent.load(image);
    await nextFrame();
    expect(onScrollChange).toHaveBeenLastCalledWith(0, 0);
  });

  it('never reports from a hidden viewer, which restores the latest position once it shows', async () => {
    patternScrollPosition.x = 0.1;
    patternScrollPosition.y = 0.1;
    const { onScrollChange } = renderViewer();
    const image = await pageImage();
    const scrollArea = scrollAreaOf(image);
    layOut(scrollArea, { ...area, clientWidth: 0, clientHeight: 0 });
    fireEvent.load(image);
    await nextFrame();
    fireEvent.scroll(scrollArea);
    act(() => FakeResizeObserver.fireFor(image));
    expect(onScrollChange).not.toHaveBeenCalled();

    // Meanwhile the visible viewer moved on; then the window turns and this one shows.
    patternScrollPosition.x = 0.4;
    patternScrollPosition.y = 0.2;
    layOut(scrollArea, { clientWidth: 800, clientHeight: 600 });
    act(() => FakeResizeObserver.fireFor(image));
    expect(scrollArea.scrollLeft).toBe(800);
    expect(scrollArea.scrollTop).toBe(200);
    expect(onScrollChange).toHaveBeenLastCalledWith(0.4, 0.2);
  });
});
