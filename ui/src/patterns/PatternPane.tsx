import { useEffect, useRef, type ReactNode } from 'react';
import type { Project } from '../api/types';
import { PageBar } from './PageBar';
import { PageViewer } from './PageViewer';
import { usePatternStore } from './patternStore';
import type { PageOverlay } from './viewerParts';

// The annotations that the composition puts with the pattern: an overlay on each page, a toolbar
// under the page while open, and a notice, open or not, that takes the toolbar's place while
// there is one (what it tells of leaves the tools nothing to do): it covers neither the page nor
// its controls.
export interface PatternAnnotations {
  open: boolean;
  toggle: () => void;
  toolbar: ReactNode;
  overlay: PageOverlay;
  notice?: ReactNode;
}

// Opens the project's patterns where they were last viewed and keeps the viewing position in the
// project record, written once the position has been still for a moment.
export function PatternPane({ project, annotations }: { project: Project; annotations: PatternAnnotations }) {
  const patterns = usePatternStore((s) => s.patterns);
  const activePatternId = usePatternStore((s) => s.activePatternId);
  const currentPage = usePatternStore((s) => s.currentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const holdsThisProject = usePatternStore((s) => s.loadedForProjectId === project.id);

  const projectRef = useRef(project);
  projectRef.current = project;

  useEffect(() => usePatternStore.getState().attachPane(projectRef.current), [project.id]);

  const scheduleSave = usePatternStore((s) => s.schedulePositionSave);
  const onScrollChange = usePatternStore((s) => s.setScrollPosition);

  const pattern = patterns.find((entry) => entry.id === activePatternId) ?? null;
  const onScreen = pattern !== null;

  useEffect(() => {
    if (onScreen && holdsThisProject) scheduleSave();
  }, [onScreen, holdsThisProject, activePatternId, currentPage, patternZoom, scheduleSave]);

  if (pattern === null) {
    return (
      <div className="flex h-full min-h-0 flex-1 flex-col items-center justify-center gap-3 overflow-hidden p-8">
        <div className="text-4xl">📄</div>
        <p className="font-medium" style={{ color: 'var(--color-text)' }}>
          No pattern attached
        </p>
        <p className="text-center text-sm" style={{ color: 'var(--color-text-muted)' }}>
          Import a PDF or image pattern to view it here.
        </p>
      </div>
    );
  }

  const notice = annotations.notice ?? null;
  return (
    <div className="flex h-full min-h-0 flex-1 flex-col overflow-hidden">
      {/* In portrait the page keeps half of the window's height, a third beside the toolbar or the
          notice. The page inside never sizes this box, so the floor is all it asks of the screen's
          layout. */}
      <div
        className={`flex min-h-0 flex-1 flex-col ${annotations.open || notice !== null ? 'portrait:min-h-[33.4vh]' : 'portrait:min-h-[50vh]'}`}
        style={{ contain: 'size' }}
      >
        <PageViewer
          pattern={pattern}
          projectId={project.id}
          onScrollChange={onScrollChange}
          overlay={annotations.overlay}
        />
      </div>
      {notice ?? (annotations.open && annotations.toolbar)}
      <PageBar pattern={pattern} annotationsOpen={annotations.open} onToggleAnnotations={annotations.toggle} />
    </div>
  );
}
