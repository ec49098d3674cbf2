import {
  Fragment,
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type SyntheticEvent,
} from 'react';
import { isAndroid } from '../platform';
import { LazyPdfJsViewer } from './lazyPdfJsViewer';
import {
  pagePicturesVersion,
  pictureKey,
  prefetchNeighbours,
  readyPagePicture,
  subscribePagePictures,
} from './pagePictures';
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
  const pdf = pattern.file_type !== 'image';
  useSyncExternalStore(subscribePagePictures, pagePicturesVersion);
  // The answer and the failure with the request they belong to: an image of an earlier page or
  // zoom is never shown.
  const [loaded, setLoaded] = useState<{ key: string; uri: string } | null>(null);
  const [failure, setFailure] = useState<{ key: string; text: string } | null>(null);
  const requestKey = `${pattern.id}:${pattern.file_type}:${currentPage}:${patternZoom}`;
  // A PDF page rendered ahead is shown at once, without "Loading…" in between.
  const ready = pdf ? readyPagePicture(pattern.id, currentPage, patternZoom) : null;
  const source = ready ?? (loaded !== null && loaded.key === requestKey ? loaded.uri : null);
  const error = failure !== null && failure.key === requestKey ? failure.text : null;

  const { containerRef, container, attachContainer, onScroll, contentReady, report } = usePageContainer(onScrollChange);
  const imageRef = useRef<HTMLImageElement | null>(null);

  useEffect(() => {
    let current = true;
    const key = `${pattern.id}:${pattern.file_type}:${currentPage}:${patternZoom}`;
    pageImage(pattern.id, pattern.file_type, currentPage, patternZoom).then(
      (uri) => {
        // A PDF page is shown from the kept pictures; the answer itself only once they let it go.
        if (!current || uri === null || readyPagePicture(pattern.id, currentPage, patternZoom) === uri) return;
        setLoaded({ key, uri });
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

  // The scroll area lasts while the pattern is shown; each page or zoom setting starts at its
  // top-left corner, as in an area of its own. Only an area that has scrolled is put back, so a
  // step does not wait for a layout.
  const scrolled = useRef(false);
  const attachArea = useCallback(
    (element: HTMLDivElement | null) => {
      scrolled.current = false;
      attachContainer(element);
    },
    [attachContainer],
  );
  const onAreaScroll = () => {
    scrolled.current = true;
    onScroll();
  };
  useLayoutEffect(() => {
    const view = containerRef.current;
    if (!view || !scrolled.current) return;
    scrolled.current = false;
    view.scrollLeft = 0;
    view.scrollTop = 0;
  }, [requestKey, containerRef]);

  // What follows showing an image, once per image element and page and zoom setting: the saved
  // position, the fit measurement and the neighbouring pages.
  const shownFor = useRef<{ key: string; image: HTMLImageElement } | null>(null);
  const imageShown = (image: HTMLImageElement) => {
    if (shownFor.current?.key === requestKey && shownFor.current.image === image) return;
    shownFor.current = { key: requestKey, image };
    contentReady();
    if (pdf && pattern.page_count !== null) prefetchNeighbours(pattern.id, currentPage, patternZoom, pattern.page_count);
    if (patternZoom === FIT_WIDTH) {
      setDisplayZoom(1);
      return;
    }
    const view = containerRef.current;
    if (patternZoom !== FIT_HEIGHT || !view || image.naturalHeight <= 0 || view.clientWidth <= 0) return;
    // In fit to height the page is as tall as the visible area, so this is its width as a
    // fraction of the visible width.
    const factor = (view.clientHeight / view.clientWidth) * (image.naturalWidth / image.naturalHeight);
    setDisplayZoom(roundTo(factor, 2));
  };
  const onLoad = (event: SyntheticEvent<HTMLImageElement>) => imageShown(event.currentTarget);
  const shownRef = useRef(imageShown);
  shownRef.current = imageShown;
  // A picture loaded ahead sends no load event when it comes on screen; it is handled on the next
  // frame, where the measuring finds the layout done.
  useEffect(() => {
    const image = imageRef.current;
    if (!image || !image.complete || image.naturalWidth <= 0) return undefined;
    const frame = requestAnimationFrame(() => shownRef.current(image));
    return () => cancelAnimationFrame(frame);
  }, [requestKey, source]);

  if (error !== null) return <ViewerMessage text={error} error />;
  if (source === null) return <ViewerMessage text="Loading…" />;
  // The page on screen, with the pages beside it that are ready kept in place but not shown, so
  // that a step only changes which one is shown.
  const pictures: { key: string; uri: string; shown: boolean }[] = [];
  const around = pdf ? [currentPage - 1, currentPage, currentPage + 1] : [currentPage];
  for (const page of around) {
    const uri = page === currentPage ? source : readyPagePicture(pattern.id, page, patternZoom);
    if (uri !== null) pictures.push({ key: pictureKey(pattern.id, page, patternZoom), uri, shown: page === currentPage });
  }
  return (
    // Another pattern gets a scroll area of its own, starting at the top left.
    <div
      key={pattern.id}
      ref={attachArea}
      onScroll={onAreaScroll}
      className="min-h-0 flex-1 overflow-auto"
      style={{ background: 'var(--color-bg)', touchAction: 'pan-x pan-y' }}
    >
      <div className="relative inline-block" style={pageBoxStyle(patternZoom)}>
        {pictures.map(({ key, uri, shown }) => (
          <img
            key={key}
            ref={shown ? imageRef : undefined}
            src={uri}
            alt={pattern.title}
            draggable={false}
            onLoad={shown ? onLoad : undefined}
            className="block max-w-none select-none"
            style={shown ? pageSizeStyle(patternZoom) : { display: 'none' }}
          />
        ))}
        {/* The layer comes anew with each page or zoom setting shown, as when the page is loaded. */}
        <Fragment key={requestKey}>
          {overlay({ patternId: pattern.id, page: currentPage, projectId, width: box.width, height: box.height })}
        </Fragment>
      </div>
    </div>
  );
}
