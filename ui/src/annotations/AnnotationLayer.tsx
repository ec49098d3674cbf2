// Lays a page's annotations over the page box: loads the page's record into the annotation
// store, then the markup canvas and, above it, one view per navigation bar.

import { useEffect } from 'react';
import { useAnnotationStore } from './annotationStore';
import { MarkupCanvas } from './MarkupCanvas';
import { NavigationBarView } from './NavigationBarView';

interface Props {
  patternId: string;
  // The page shown, counted from 0.
  page: number;
  projectId: string;
  width: number;
  height: number;
}

export function AnnotationLayer({ patternId, page, projectId, width, height }: Props) {
  const bars = useAnnotationStore((s) => s.annotation?.navigation_bars);
  const loadError = useAnnotationStore((s) => s.loadError);
  const loadPage = useAnnotationStore((s) => s.loadPage);
  const leavePage = useAnnotationStore((s) => s.leavePage);

  useEffect(() => {
    loadPage(patternId, page, projectId);
    return leavePage;
  }, [loadPage, leavePage, patternId, page, projectId]);

  if (width <= 0 || height <= 0) return null;

  // No canvas: a blank page to draw on would hide that the file holds markup, and its first
  // line would be saved over it. The reason is told beside the page (MarkupReadFailure), where
  // it covers nothing.
  if (loadError !== null) return null;

  return (
    <>
      {/* A fresh canvas per page: a stroke or text box never carries over to another page. */}
      <MarkupCanvas key={`${patternId}:${page}`} width={width} height={height} />
      {(bars ?? []).map((bar) => (
        <NavigationBarView key={bar.id} bar={bar} width={width} height={height} />
      ))}
    </>
  );
}
