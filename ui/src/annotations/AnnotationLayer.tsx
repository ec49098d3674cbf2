// Lays a page's annotations over the page box: loads the page's record into the annotation
// store, then the markup canvas and, above it, one view per navigation bar.

import { useEffect } from 'react';
import { annotationsApi } from '../api/commands';
import type { PatternMeta } from '../api/types';
import { usePatternStore } from '../patterns/patternStore';
import { sendPendingSave, useAnnotationStore } from './annotationStore';
import { MarkupCanvas } from './MarkupCanvas';
import { NavigationBarView } from './NavigationBarView';

interface Props {
  pattern: PatternMeta;
  projectId: string;
  width: number;
  height: number;
}

export function AnnotationLayer({ pattern, projectId, width, height }: Props) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const bars = useAnnotationStore((s) => s.annotation?.navigation_bars);
  const patternId = pattern.id;

  useEffect(() => {
    // The last changes of the page shown before go out ahead of the load, which the native side
    // answers after them, so a reload of the same page reads them back.
    void sendPendingSave();
    const store = useAnnotationStore.getState();
    store.setProjectId(projectId);
    annotationsApi.get(patternId, currentPage, projectId).then(
      (record) => useAnnotationStore.getState().setAnnotation(record),
      (reason: unknown) => {
        console.error('Failed to load annotations:', reason);
        // Without the page's own record, nothing is drawn, and no change is saved into the
        // file of the page shown before.
        useAnnotationStore.getState().setAnnotation(null);
      },
    );
  }, [patternId, currentPage, projectId]);

  if (width <= 0 || height <= 0) return null;

  return (
    <>
      {/* A fresh canvas per page: a stroke or text box never carries over to another page. */}
      <MarkupCanvas key={`${patternId}:${currentPage}`} width={width} height={height} />
      {(bars ?? []).map((bar) => (
        <NavigationBarView key={bar.id} bar={bar} width={width} height={height} />
      ))}
    </>
  );
}
