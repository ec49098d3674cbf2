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
  const held = useAnnotationStore((s) => s.annotation !== null);
  const showPage = useAnnotationStore((s) => s.showPage);

  // The other arrangement's layer, and the panes around them, may show the page too: the page's
  // record stays while any does.
  useEffect(() => showPage(patternId, page, projectId), [showPage, patternId, page, projectId]);

  if (width <= 0 || height <= 0) return null;

  // No canvas takes a stroke the page holds no record to save in: while the record is on its way,
  // or when it can't be read, where a blank page to draw on would hide what the file holds and
  // its first line would be saved over it. That reason is told beside the page
  // (MarkupReadFailure), where it covers nothing.
  if (!held) return null;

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
