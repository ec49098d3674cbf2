import { useCallback, useEffect, useRef, type ReactNode } from 'react';
import { patternsApi, projectsApi } from '../api/commands';
import type { Project } from '../api/types';
import { registerFlush } from '../shell/flush';
import { PageBar } from './PageBar';
import { PageViewer } from './PageViewer';
import { patternScrollPosition, usePatternStore } from './patternStore';
import type { PageOverlay } from './viewerParts';

export const POSITION_SAVE_DELAY_MS = 800;

// The annotations that the composition puts with the pattern: an overlay on each page, a toolbar
// under the page while open, and what to forget when another project opens.
export interface PatternAnnotations {
  open: boolean;
  toggle: () => void;
  clear: () => void;
  toolbar: ReactNode;
  overlay: PageOverlay;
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
  const clearAnnotations = useRef(annotations.clear);
  clearAnnotations.current = annotations.clear;

  useEffect(() => {
    const opened = projectRef.current;
    const patternStore = usePatternStore.getState();
    const sameProject = patternStore.loadedForProjectId === opened.id;
    if (!sameProject) {
      patternStore.clearPattern();
      clearAnnotations.current();
    }
    if (opened.pattern_ids.length === 0) return;
    let current = true;
    patternsApi.list().then(
      (all) => {
        // A list that arrives after another project was opened belongs to no pane any more.
        if (!current) return;
        const ids = new Set(opened.pattern_ids);
        const kept = all.filter((pattern) => ids.has(pattern.id));
        const store = usePatternStore.getState();
        // The project screen keeps a second, hidden pane; whichever list comes back second finds
        // the project opened already and leaves the pattern on screen alone.
        const openedAlready = sameProject || store.loadedForProjectId === opened.id;
        store.setPatterns(kept);
        store.setLoadedForProjectId(opened.id);
        if (kept.length === 0) return;
        if (!openedAlready) {
          const last = kept.find((pattern) => pattern.id === opened.last_open_pattern_id);
          if (last) {
            store.setActivePattern(last.id, opened.last_open_page ?? 0, opened.last_open_zoom ?? 0, {
              x: opened.last_open_scroll_x ?? 0,
              y: opened.last_open_scroll_y ?? 0,
            });
          } else {
            store.setActivePattern(kept[0]!.id);
          }
        } else if (!kept.some((pattern) => pattern.id === store.activePatternId)) {
          // Nothing on screen: no pattern active, or the active one is no longer attached.
          store.setActivePattern(kept[0]!.id);
        }
      },
      (reason: unknown) => console.error('Failed to load patterns:', reason),
    );
    return () => {
      current = false;
    };
  }, [project.id]);

  // The delayed save of the viewing position. It reads the store when it fires, so it always
  // carries the latest pattern, page, zoom and scroll position.
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const sendPosition = useCallback(() => {
    saveTimer.current = null;
    const state = usePatternStore.getState();
    const projectId = projectRef.current.id;
    if (state.activePatternId === null || state.loadedForProjectId !== projectId) return undefined;
    return projectsApi
      .savePosition(
        projectId,
        state.activePatternId,
        state.currentPage,
        state.patternZoom,
        patternScrollPosition.x,
        patternScrollPosition.y,
      )
      .catch((reason: unknown) => console.error('Failed to save pattern position:', reason));
  }, []);
  const scheduleSave = useCallback(() => {
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(sendPosition, POSITION_SAVE_DELAY_MS);
  }, [sendPosition]);

  // A position still waiting when the pane goes (leaving the project, another tab) or the window
  // closes is written at once rather than dropped.
  useEffect(() => {
    const flush = () => {
      if (saveTimer.current === null) return undefined;
      clearTimeout(saveTimer.current);
      return sendPosition();
    };
    const unregister = registerFlush(flush);
    return () => {
      unregister();
      void flush();
    };
  }, [sendPosition]);

  const pattern = patterns.find((entry) => entry.id === activePatternId) ?? null;
  const onScreen = pattern !== null;

  useEffect(() => {
    if (onScreen && holdsThisProject) scheduleSave();
  }, [onScreen, holdsThisProject, activePatternId, currentPage, patternZoom, scheduleSave]);

  const onScrollChange = useCallback(
    (x: number, y: number) => {
      patternScrollPosition.x = x;
      patternScrollPosition.y = y;
      scheduleSave();
    },
    [scheduleSave],
  );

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

  return (
    <div className="flex h-full min-h-0 flex-1 flex-col overflow-hidden">
      <div className="flex min-h-0 flex-1 flex-col">
        <PageViewer
          pattern={pattern}
          projectId={project.id}
          onScrollChange={onScrollChange}
          overlay={annotations.overlay}
        />
      </div>
      {annotations.open && annotations.toolbar}
      <PageBar pattern={pattern} annotationsOpen={annotations.open} onToggleAnnotations={annotations.toggle} />
    </div>
  );
}
