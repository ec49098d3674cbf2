import { GlobalWorkerOptions, getDocument, type PDFDocumentProxy, type RenderTask } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { useEffect, useRef, useState } from 'react';
import {
  ViewerMessage,
  failureText,
  pageBoxStyle,
  pageSizeStyle,
  usePageBox,
  usePageContainer,
  type PageViewerProps,
} from './viewerParts';
import { usePatternStore } from './patternStore';
import { usePinchZoom } from './usePinchZoom';

// Older web views lack URL.parse, which pdf.js uses.
const urlStatics = URL as unknown as { parse?: (url: string, base?: string) => URL | null };
if (typeof urlStatics.parse !== 'function') {
  urlStatics.parse = (url: string, base?: string) => {
    try {
      return new URL(url, base);
    } catch {
      return null;
    }
  };
}

GlobalWorkerOptions.workerSrc = workerUrl;

// Canvas pixels per PDF unit. Every page is drawn once at this scale; zooming only resizes the
// canvas, so it never draws again.
export const pdfJsRenderScale = 1.5;

// Draws PDF pages in the page itself, where the native side does not render them.
export default function PdfJsViewer({ pattern, projectId, onScrollChange, overlay }: PageViewerProps) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const setLivePageCount = usePatternStore((s) => s.setLivePageCount);
  const assetUri = usePatternStore((s) => s.assetUri);
  const [error, setError] = useState<string | null>(null);
  const [pdfDocument, setPdfDocument] = useState<PDFDocumentProxy | null>(null);

  const { containerRef, container, attachContainer, onScroll, contentReady, report } = usePageContainer(onScrollChange);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);

  useEffect(() => {
    let current = true;
    setError(null);
    assetUri(pattern.id)
      .then((uri) => (uri === null ? null : getDocument(uri).promise))
      .then(
        (opened) => {
          if (opened === null) return;
          if (!current) {
            void opened.destroy();
            return;
          }
          setPdfDocument(opened);
          setLivePageCount(opened.numPages);
        },
        (reason: unknown) => {
          if (current) setError(failureText(reason));
        },
      );
    return () => {
      current = false;
    };
  }, [pattern.id, setLivePageCount, assetUri]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!pdfDocument || !canvas) return;
    let current = true;
    let task: RenderTask | null = null;
    const pageNumber = Math.min(Math.max(currentPage + 1, 1), pdfDocument.numPages);
    pdfDocument
      .getPage(pageNumber)
      .then((page) => {
        if (!current) return;
        const viewport = page.getViewport({ scale: pdfJsRenderScale });
        canvas.width = viewport.width;
        canvas.height = viewport.height;
        const context = canvas.getContext('2d');
        if (!context) throw new Error('Canvas 2D context unavailable');
        task = page.render({ canvasContext: context, viewport });
        return task.promise.then(() => {
          if (current) contentReady();
        });
      })
      .catch((reason: unknown) => {
        if (current) setError(failureText(reason));
      });
    return () => {
      current = false;
      // pdf.js refuses a second render into a canvas that is still being drawn.
      task?.cancel();
    };
  }, [pdfDocument, currentPage, contentReady]);

  // A replaced document (another pattern) or the viewer going away frees the worker's copy.
  useEffect(
    () => () => {
      void pdfDocument?.destroy();
    },
    [pdfDocument],
  );

  const box = usePageBox(canvasRef, pdfDocument, report);

  usePinchZoom(container, () => {
    const zoom = usePatternStore.getState().patternZoom;
    if (zoom > 0) return zoom;
    const shown = canvasRef.current?.offsetWidth ?? 0;
    const visible = containerRef.current?.clientWidth ?? 0;
    return shown > 0 && visible > 0 ? shown / visible : 1;
  });

  if (error !== null) return <ViewerMessage text={error} error />;
  if (pdfDocument === null) return <ViewerMessage text="Loading…" />;
  return (
    <div
      ref={attachContainer}
      onScroll={onScroll}
      className="min-h-0 flex-1 overflow-auto"
      style={{ background: 'var(--color-bg)', touchAction: 'pan-x pan-y' }}
    >
      <div className="relative inline-block" style={pageBoxStyle(patternZoom)}>
        <canvas ref={canvasRef} className="block max-w-none" style={pageSizeStyle(patternZoom)} />
        {overlay({ patternId: pattern.id, page: currentPage, projectId, width: box.width, height: box.height })}
      </div>
    </div>
  );
}
