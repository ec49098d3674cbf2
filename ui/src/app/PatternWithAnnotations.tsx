// The pattern pane with the page's annotations: the layer over each page, the toolbar under it,
// and why the page takes no markup when its record can't be read, in the toolbar's place: its
// tools would take nothing there.

import { AnnotationLayer } from '../annotations/AnnotationLayer';
import { AnnotationToolbar } from '../annotations/AnnotationToolbar';
import { MarkupReadFailure } from '../annotations/MarkupReadFailure';
import { useAnnotationStore } from '../annotations/annotationStore';
import type { Project } from '../api/types';
import { PatternPane } from '../patterns/PatternPane';
import type { PageOverlay } from '../patterns/viewerParts';

const annotationLayer: PageOverlay = (props) => <AnnotationLayer {...props} />;

export function PatternWithAnnotations({ project }: { project: Project }) {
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
