// The pattern pane with the page's annotations: the layer over each page, the toolbar under it,
// and why the page takes no markup when its record can't be read, in the toolbar's place: its
// tools would take nothing there.

import { useEffect } from 'react';
import { AnnotationLayer } from '../annotations/AnnotationLayer';
import { AnnotationToolbar } from '../annotations/AnnotationToolbar';
import { MarkupReadFailure } from '../annotations/MarkupReadFailure';
import { useAnnotationStore } from '../annotations/annotationStore';
import type { Project } from '../api/types';
import { PatternPane } from '../patterns/PatternPane';
import { usePatternStore } from '../patterns/patternStore';
import type { PageOverlay } from '../patterns/viewerParts';

const annotationLayer: PageOverlay = (props) => <AnnotationLayer {...props} />;

// The pane shows the page, whatever its zoom or fit: the viewer lays a new layer for each zoom
// setting, and none while the new picture loads, so the page's record, a change still waiting to
// be written and a read failure stay with the pane. Another page or pattern, or the pane going,
// leaves the page.
function useShownPage(projectId: string): void {
  const patternId = usePatternStore((s) =>
    s.patterns.some((entry) => entry.id === s.activePatternId) ? s.activePatternId : null,
  );
  const page = usePatternStore((s) => s.currentPage);
  const showPage = useAnnotationStore((s) => s.showPage);
  useEffect(
    () => (patternId === null ? undefined : showPage(patternId, page, projectId)),
    [showPage, patternId, page, projectId],
  );
}

export function PatternWithAnnotations({ project }: { project: Project }) {
  useShownPage(project.id);
  const open = useAnnotationStore((s) => s.annotationsOpen);
  const toggle = useAnnotationStore((s) => s.toggleAnnotations);
  const unreadable = useAnnotationStore((s) => s.loadError !== null);
  return (
    <PatternPane
      project={project}
      annotations={{
        open,
        toggle,
        toolbar: <AnnotationToolbar />,
        overlay: annotationLayer,
        notice: unreadable ? <MarkupReadFailure /> : undefined,
      }}
    />
  );
}
