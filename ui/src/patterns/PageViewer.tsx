import { Suspense, useEffect, useRef, useState, type SyntheticEvent } from 'react';
import { isAndroid } from '../platform';
import { LazyPdfJsViewer } from './lazyPdfJsViewer';
import { prefetchNeighbours, readyPagePicture } from './pagePictures';
import { FIT_HEIGHT, FIT_WIDTH, clampZoom, effectiveZoom, roundTo, usePatternStore } from './patternStore';
import { usePinchZoom } from './usePinchZoom';
import {
  PDFJS_FALLBACK_MESSAGE,
  ViewerMessage,
  failureText,
  pageBoxStyle,
  pageSizeStyle,
  usePageBox,
  usePageContainer,
  type PageViewerProps,
} from './viewerParts';

export function PageViewer(props: PageViewerProps) {
  if (isAndroid && props.pattern.file_type !== 'image') {
    return (
      <Suspense fallback={<ViewerMessage text="Loading…" />}>
        <LazyPdfJsViewer {...props} />
      </Suspense>
    );
  }
  return <ImagePageViewer {...props} />;
}

// Shows the page as an image: the pattern file itself, or a PDF page rendered by the native side
// at the zoom factor (scale 1 in the fit modes, where the browser scales it).
function ImagePageViewer({ pattern, projectId, onScrollChange, overlay }: PageViewerProps) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const setDisplayZoom = usePatternStore((s) => s.setDisplayZoom);
  const pageImage = usePatternStore((s) => s.pageImage);
  // The image and the failure with the request they answer: an image of an earlier page or zoom
  // is never shown.
  const [loaded, setLoaded] = useState<{ key: string; uri: string } | null>(null);
  const [failure, setFailure] = useState<{ key: string; text: string } | null>(null);
  const requestKey = `${pattern.id}:${pattern.file_type}:${currentPage}:${patternZoom}`;
  const pdf = pattern.file_type !== 'image';
  // A page rendered ahead is shown in the render that asks for it, without "Loading…" between.
  if (pdf && loaded?.key !== requestKey) {
    const ready = readyPagePicture(pattern.id, currentPage, patternZoom);
    if (ready !== null) setLoaded({ key: requestKey, uri: ready });
  }
  if (failure !== null && failure.key !== requestKey) setFailure(null);
  const source = loaded !== null && loaded.key === requestKey ? loaded.uri : null;
  const error = failure !== null && failure.key === requestKey ? failure.text : null;

  const { containerRef, container, attachContainer, onScroll, contentReady, report } = usePageContainer(onScrollChange);
  const imageRef = useRef<HTMLImageElement | null>(null);

  useEffect(() => {
    let current = true;
    const key = `${pattern.id}:${pattern.file_type}:${currentPage}:${patternZoom}`;
    pageImage(pattern.id, pattern.file_type, currentPage, patternZoom).then(
      (uri) => {
        if (current && uri !== null) setLoaded((shown) => (shown?.key === key && shown.uri === uri ? shown : { key, uri }));
      },
      (reason: unknown) => {
        if (!current) return;
        const text = failureText(reason);
        setFailure({ key, text: text.includes('USE_PDFJS') ? PDFJS_FALLBACK_MESSAGE : text });
      },
    );
    return () => {
      current = false;
    };
  }, [pattern.id, pattern.file_type, currentPage, patternZoom, pageImage]);

  useEffect(() => {
    if (!container) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      const state = usePatternStore.getState();
      const step = event.deltaY > 0 ? -0.1 : 0.1;
      const base = effectiveZoom(state.patternZoom, state.displayZoom);
      state.setPatternZoom(clampZoom(roundTo(base + step, 1)));
    };
    container.addEventListener('wheel', onWheel, { passive: false });
    return () => container.removeEventListener('wheel', onWheel);
  }, [container]);

  usePinchZoom(container, () => {
    const state = usePatternStore.getState();
    return effectiveZoom(state.patternZoom, state.displayZoom);
  });

  const box = usePageBox(imageRef, source, report);

  const onLoad = (event: SyntheticEvent<HTMLImageElement>) => {
    contentReady();
    if (pdf && pattern.page_count !== null) prefetchNeighbours(pattern.id, currentPage, patternZoom, pattern.page_count);
    if (patternZoom === FIT_WIDTH) {
      setDisplayZoom(1);
      return;
    }
    const image = event.currentTarget;
    const view = containerRef.current;
    if (patternZoom !== FIT_HEIGHT || !view || image.naturalHeight <= 0 || view.clientWidth <= 0) return;
    // In fit to height the page is as tall as the visible area, so this is its width as a
    // fraction of the visible width.
    const factor = (view.clientHeight / view.clientWidth) * (image.naturalWidth / image.naturalHeight);
    setDisplayZoom(roundTo(factor, 2));
  };

  if (error !== null) return <ViewerMessage text={error} error />;
  if (source === null) return <ViewerMessage text="Loading…" />;
  return (
    // Each page, zoom setting or pattern gets a scroll area of its own, starting at the top left.
    <div
      key={requestKey}
      ref={attachContainer}
      onScroll={onScroll}
      className="min-h-0 flex-1 overflow-auto"
      style={{ background: 'var(--color-bg)', touchAction: 'pan-x pan-y' }}
    >
      <div className="relative inline-block" style={pageBoxStyle(patternZoom)}>
        <img
          ref={imageRef}
          src={source}
          alt={pattern.title}
          draggable={false}
          onLoad={onLoad}
          className="block max-w-none select-none"
          style={pageSizeStyle(patternZoom)}
        />
        {overlay({ patternId: pattern.id, page: currentPage, projectId, width: box.width, height: box.height })}
      </div>
    </div>
  );
}
