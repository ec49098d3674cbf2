import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { patternScrollPosition, usePatternStore } from './patternStore';
import PdfJsViewer, { pdfJsRenderScale } from './PdfJsViewer';
import type { PageOverlay } from './viewerParts';
import { FakeResizeObserver, layOut, patternMeta, touch } from './testing/viewerSupport';

// A stand-in for pdf.js: documents by pattern id, pages 600 × 800 units, renders recorded.
const pdf = vi.hoisted(() => ({
  pages: {} as Record<string, number>,
  open: {} as Record<string, Promise<void>>,
  renders: [] as { pattern: string; page: number; width: number; height: number; cancel: () => void }[],
  failRender: null as string | null,
}));
vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {},
  getDocument: (uri: string) => {
    const id = uri.slice(uri.indexOf(',') + 1);
    const ready = pdf.open[id] ?? Promise.resolve();
    return {
      promise: ready.then(() => {
        if (!(id in pdf.pages)) throw new Error('Invalid PDF structure.');
        return {
          numPages: pdf.pages[id],
          destroy: () => Promise.resolve(),
          getPage: async (page: number) => ({
            getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
            render: ({ viewport }: { viewport: { width: number; height: number } }) => {
              const cancel = vi.fn();
              pdf.renders.push({ pattern: id, page, ...viewport, cancel });
              return {
                promise: pdf.failRender ? Promise.reject(new Error(pdf.failRender)) : Promise.resolve(),
                cancel,
              };
            },
          }),
        };
      }),
    };
  },
}));

let bridge: FakeBridge;

const overlay: PageOverlay = (props) => <div data-testid="layer" data-size={`${props.width}x${props.height}`} />;

const answerAssets = () =>
  bridge.on('get_pattern_asset_uri', (args) => `data:application/octet-stream;base64,${String(args.patternId)}`);

beforeEach(() => {
  resetPage();
  pdf.pages = { 'pat-1': 12, 'pat-2': 2 };
  pdf.open = {};
  pdf.renders = [];
  pdf.failRender = null;
  FakeResizeObserver.instances = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({} as CanvasRenderingContext2D);
  bridge = installFakeBridge();
  answerAssets();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// The viewer shows the pattern the store has on screen, as in the pane.
function renderViewer(id = 'pat-1', onScrollChange = vi.fn()) {
  usePatternStore.setState({ activePatternId: id });
  const view = render(
    <PdfJsViewer pattern={patternMeta({ id, page_count: null })} projectId="proj-1" onScrollChange={onScrollChange} overlay={overlay} />,
  );
  return { ...view, onScrollChange };
}

function canvas(): HTMLCanvasElement {
  return document.querySelector('canvas')!;
}

describe('PdfJsViewer', () => {
  it('opens the PDF, reports its page count and draws the current page, clamped to the document', async () => {
    const cases = [
      { page: 0, drawn: 1 },
      { page: 4, drawn: 5 },
      { page: 20, drawn: 12 },
    ];
    for (const { page, drawn } of cases) {
      pdf.renders = [];
      usePatternStore.setState({ currentPage: page, livePageCount: null });
      const { unmount } = renderViewer();
      expect(screen.getByText('Loading…')).toBeInTheDocument();
      await waitFor(() => expect(pdf.renders).toHaveLength(1));
      expect(pdf.renders[0]).toMatchObject({ pattern: 'pat-1', page: drawn, width: 900, height: 1200 });
      expect(usePatternStore.getState().livePageCount).toBe(12);
      expect([canvas().width, canvas().height]).toEqual([600 * pdfJsRenderScale, 800 * pdfJsRenderScale]);
      unmount();
    }
    expect(bridge.argsOf('get_pattern_asset_uri')).toEqual([{ patternId: 'pat-1' }, { patternId: 'pat-1' }, { patternId: 'pat-1' }]);
  });

  it('draws again on a page change, stopping a drawing still running', async () => {
    renderViewer();
    await waitFor(() => expect(pdf.renders).toHaveLength(1));
    act(() => usePatternStore.getState().setCurrentPage(1));
    await waitFor(() => expect(pdf.renders).toHaveLength(2));
    expect(pdf.renders[1]!.page).toBe(2);
    expect(pdf.renders[0]!.cancel).toHaveBeenCalled();
  });

  it('resizes the canvas for a zoom change without drawing or fetching again', async () => {
    renderViewer();
    await waitFor(() => expect(pdf.renders).toHaveLength(1));
    const cases = [
      { zoom: 0, width: 'auto', height: '100%' },
      { zoom: -1, width: '100%', height: 'auto' },
      { zoom: 2.5, width: '250%', height: 'auto' },
    ];
    for (const { zoom, width, height } of cases) {
      act(() => usePatternStore.getState().setPatternZoom(zoom));
      expect([canvas().style.width, canvas().style.height]).toEqual([width, height]);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(pdf.renders).toHaveLength(1);
    expect(bridge.names()).toEqual(['get_pattern_asset_uri']);
  });

  it('keeps the previous document on screen until the next pattern\'s is open, then draws its page', async () => {
    const { rerender, onScrollChange } = renderViewer();
    await waitFor(() => expect(pdf.renders).toHaveLength(1));
    let release: () => void = () => {};
    pdf.open['pat-2'] = new Promise((resolve) => (release = resolve));
    rerender(<PdfJsViewer pattern={patternMeta({ id: 'pat-2' })} projectId="proj-1" onScrollChange={onScrollChange} overlay={overlay} />);
    act(() => usePatternStore.getState().setActivePattern('pat-2'));
    await waitFor(() => expect(bridge.argsOf('get_pattern_asset_uri')).toHaveLength(2));
    expect(canvas()).toBeInTheDocument();
    expect(screen.queryByText('Loading…')).toBeNull();
    await act(async () => release());
    await waitFor(() => expect(pdf.renders.at(-1)).toMatchObject({ pattern: 'pat-2', page: 1 }));
    expect(usePatternStore.getState().livePageCount).toBe(2);
  });

  it('shows a failed fetch, an unreadable PDF or a failed drawing in place of the page', async () => {
    const cases: { setUp: () => void; text: string }[] = [
      { setUp: () => bridge.fail('get_pattern_asset_uri', 'IO error: missing file'), text: 'IO error: missing file' },
      { setUp: () => delete pdf.pages['pat-1'], text: 'Error: Invalid PDF structure.' },
      { setUp: () => (pdf.failRender = 'bad page'), text: 'Error: bad page' },
    ];
    for (const { setUp, text } of cases) {
      answerAssets();
      pdf.pages['pat-1'] = 12;
      setUp();
      const { unmount } = renderViewer();
      expect(await screen.findByText(text)).toHaveStyle({ color: 'var(--color-danger)' });
      expect(canvas()).toBeNull();
      unmount();
    }
    // The page count only reaches the store after a successful opening.
    expect(usePatternStore.getState().livePageCount).toBe(12);
  });

  it('restores the saved scroll position once the first page is drawn', async () => {
    patternScrollPosition.x = 0.25;
    patternScrollPosition.y = 0.5;
    const { onScrollChange } = renderViewer();
    await waitFor(() => expect(canvas()).not.toBeNull());
    const scrollArea = canvas().parentElement!.parentElement!;
    layOut(scrollArea, { clientWidth: 600, clientHeight: 400, scrollWidth: 1200, scrollHeight: 1600, scrollLeft: 0, scrollTop: 0 });
    await waitFor(() => expect(onScrollChange).toHaveBeenCalledWith(0.25, 0.5));
    expect([scrollArea.scrollLeft, scrollArea.scrollTop]).toEqual([300, 800]);
  });

  it('pinches from the canvas width on screen in a fit mode, from the factor otherwise', async () => {
    const cases = [
      { zoom: 0, shown: 900, view: 600, expected: 3 },
      { zoom: -1, shown: 0, view: 600, expected: 2 },
      { zoom: 1.2, shown: 900, view: 600, expected: 2.4 },
    ];
    for (const { zoom, shown, view, expected } of cases) {
      usePatternStore.setState({ patternZoom: zoom });
      const { unmount } = renderViewer();
      await waitFor(() => expect(canvas()).not.toBeNull());
      layOut(canvas(), { offsetWidth: shown });
      layOut(canvas().parentElement!.parentElement!, { clientWidth: view });
      expect(touch(canvas(), 'touchstart', [{ x: 0, y: 0 }, { x: 100, y: 0 }])).toBe(false);
      touch(canvas(), 'touchmove', [{ x: 0, y: 0 }, { x: 200, y: 0 }]);
      expect(usePatternStore.getState().patternZoom).toBe(expected);
      unmount();
    }
  });

  it('hands the canvas box size to the annotation layer', async () => {
    renderViewer();
    await waitFor(() => expect(canvas()).not.toBeNull());
    layOut(canvas(), { offsetWidth: 450, offsetHeight: 600 });
    act(() => FakeResizeObserver.fireFor(canvas()));
    expect(screen.getByTestId('layer')).toHaveAttribute('data-size', '450x600');
  });
});
