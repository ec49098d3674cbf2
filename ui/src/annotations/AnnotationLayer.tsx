// Lays a page's annotations over the page box: loads the page's record into the annotation
// store, then the markup canvas and, above it, one view per navigation bar.

import { useEffect } from 'react';
import { ReadFailure } from '../kit/ReadFailure';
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

  useEffect(() => {
    loadPage(patternId, page, projectId);
  }, [loadPage, patternId, page, projectId]);

  if (width <= 0 || height <= 0) return null;

  if (loadError !== null) {
    // No canvas: a blank page to draw on would hide that the file holds markup, and its first
    // line would be saved over it.
    return (
      <ReadFailure
        title="This page's markup can't be opened"
        reason={loadError}
        className="rounded-md px-3 py-2 text-xs shadow"
        style={{
          position: 'absolute',
          left: 8,
          top: 8,
          maxWidth: Math.max(0, width - 16),
          pointerEvents: 'none',
          background: 'var(--color-surface)',
          color: 'var(--color-text-muted)',
          border: '1px solid var(--color-border)',
        }}
      />
    );
  }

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
