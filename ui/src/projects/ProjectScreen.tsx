import { useEffect, useState } from 'react';
import { projectsApi } from '../api/commands';
import type { Project } from '../api/types';
import { PatternWithAnnotations } from '../app/PatternWithAnnotations';
import { CountersPanel } from '../counters/CountersPanel';
import { TimerWidget } from '../counters/TimerWidget';
import { PortraitTabBar } from '../frame/PortraitTabBar';
import { Button } from '../kit/Button';
import { NotesPanel } from '../notes/NotesPanel';
import { PatternList } from '../patterns/PatternList';
import { usePatternStore } from '../patterns/patternStore';
import { useWorkspaceStore } from '../workspace/workspaceStore';
import { ProjectDetails } from './ProjectDetails';
import { useProjectStore } from './projectStore';
import { asideDefaultWidth, useAsideWidth } from './useAsideWidth';
import { useScreenWakeLock } from './useScreenWakeLock';

export type AsideTab = 'counters' | 'details' | 'notes';

export const asideTabs: ReadonlyArray<{ id: AsideTab; label: string }> = [
  { id: 'counters', label: 'Counters' },
  { id: 'details', label: 'Details' },
  { id: 'notes', label: 'Notes' },
];

export interface ProjectScreenProps {
  projectId: string;
  onOpenSettings: () => void;
}

export function ProjectScreen({ projectId, onOpenSettings }: ProjectScreenProps) {
  const activeTab = useProjectStore((s) => s.activeTab);
  const setProjects = useProjectStore((s) => s.setProjects);
  const setActiveProject = useProjectStore((s) => s.setActiveProject);
  const countersBottom = useWorkspaceStore((s) => s.portraitCountersBottom);
  const patterns = usePatternStore((s) => s.patterns);
  const loadedForProjectId = usePatternStore((s) => s.loadedForProjectId);

  const [project, setProject] = useState<Project | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [asideTab, setAsideTab] = useState<AsideTab>('counters');
  const { width: asideWidth, resizerProps } = useAsideWidth(asideDefaultWidth);

  useScreenWakeLock();

  useEffect(() => {
    let current = true;
    setProject(null);
    setError(null);
    // Sent together; neither waits for the other.
    projectsApi.get(projectId).then(
      (record) => current && setProject(record),
      (reason: unknown) => current && setError(String(reason)),
    );
    projectsApi.touch(projectId).catch((reason: unknown) => console.error('Failed to touch project:', reason));
    return () => {
      current = false;
    };
  }, [projectId]);

  if (error !== null) {
    return (
      <div className="p-6 text-sm" style={{ color: 'var(--color-danger)' }}>
        {error}
      </div>
    );
  }
  if (project === null) {
    return (
      <div className="p-6 text-sm" style={{ color: 'var(--color-text-muted)' }}>
        Loading…
      </div>
    );
  }

  const hasPatterns =
    project.pattern_ids.length === 0
      ? false
      : loadedForProjectId === project.id
        ? patterns.some((pattern) => project.pattern_ids.includes(pattern.id))
        : true;
  const expandCounters = !hasPatterns && activeTab === 'pattern';

  const deleteProject = async () => {
    try {
      await projectsApi.delete(project.id);
    } catch (reason) {
      console.error('Failed to delete project:', reason);
    }
    setProjects(useProjectStore.getState().projects.filter((entry) => entry.id !== project.id));
    setActiveProject(null);
  };

  const timer = project.timer_enabled ? <TimerWidget projectId={project.id} /> : null;
  const details = (
    <ProjectDetails project={project} onProjectUpdate={setProject} onDelete={() => void deleteProject()} />
  );

  const countersBlock = (
    <div
      data-testid="portrait-counters"
      className={expandCounters ? 'min-h-0 flex-1 overflow-y-auto' : 'shrink-0'}
    >
      {timer}
      <div style={{ borderBottom: '1px solid var(--color-border)', background: 'var(--color-surface)' }}>
        <CountersPanel projectId={project.id} expanded={!hasPatterns} />
      </div>
    </div>
  );

  const portraitBody = expandCounters ? null : (
    <div data-testid="portrait-tab-body" className="flex min-h-0 flex-1 flex-col">
      {activeTab === 'pattern' && <PatternWithAnnotations project={project} />}
      {activeTab === 'patterns' && (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <PatternList project={project} onProjectUpdate={setProject} />
        </div>
      )}
      {activeTab === 'metadata' && <div className="min-h-0 flex-1 overflow-y-auto">{details}</div>}
      {activeTab === 'notes' && <NotesPanel projectId={project.id} />}
    </div>
  );

  return (
    <div className="flex h-full flex-col" style={{ background: 'var(--color-bg)' }}>
      <div
        className="flex shrink-0 items-center gap-3 px-4 py-3"
        style={{ borderBottom: '1px solid var(--color-border)', background: 'var(--color-surface)' }}
      >
        <Button variant="outline" size="sm" onClick={() => setActiveProject(null)}>
          ← All Projects
        </Button>
        <h1 className="min-w-0 flex-1 truncate text-base font-semibold" style={{ color: 'var(--color-text)' }}>
          {project.title}
        </h1>
        <button
          type="button"
          title="Settings"
          aria-label="Open settings"
          onClick={onOpenSettings}
          className="rounded-lg"
          style={{ padding: 6, color: 'var(--color-text-muted)', background: 'var(--color-surface-alt)' }}
        >
          ⚙
        </button>
      </div>

      <div data-testid="portrait-layout" className="hidden min-h-0 flex-1 flex-col portrait:flex">
        {countersBottom ? (
          <>
            <PortraitTabBar borderBottom />
            {portraitBody}
            {countersBlock}
          </>
        ) : (
          <>
            {countersBlock}
            {portraitBody}
          </>
        )}
      </div>

      <div data-testid="landscape-layout" className="hidden min-h-0 flex-1 landscape:flex">
        <aside
          className="flex min-h-0 shrink-0 flex-col"
          style={{
            background: 'var(--color-surface)',
            borderRight: '1px solid var(--color-border)',
            width: hasPatterns ? asideWidth : '100%',
          }}
        >
          {timer}
          <div role="tablist" className="flex shrink-0" style={{ borderBottom: '1px solid var(--color-border)' }}>
            {asideTabs.map((tab) => {
              const chosen = tab.id === asideTab;
              return (
                <button
                  key={tab.id}
                  type="button"
                  role="tab"
                  aria-selected={chosen}
                  onClick={() => setAsideTab(tab.id)}
                  className="flex-1 py-2 text-xs font-medium"
                  style={{
                    borderBottom: `2px solid ${chosen ? 'var(--color-primary)' : 'transparent'}`,
                    color: chosen ? 'var(--color-primary)' : 'var(--color-text-muted)',
                  }}
                >
                  {tab.label}
                </button>
              );
            })}
          </div>
          <div className="flex min-h-0 flex-1 flex-col">
            {asideTab === 'counters' && (
              <>
                <div className="min-h-0 flex-1 overflow-y-auto">
                  <CountersPanel projectId={project.id} expanded={!hasPatterns} />
                </div>
                <PatternList project={project} onProjectUpdate={setProject} />
              </>
            )}
            {asideTab === 'details' && <div className="min-h-0 flex-1 overflow-y-auto">{details}</div>}
            {asideTab === 'notes' && <NotesPanel projectId={project.id} />}
          </div>
        </aside>
        {hasPatterns && (
          <>
            <div
              data-testid="aside-resizer"
              className="group relative shrink-0 cursor-col-resize"
              style={{ width: 12, touchAction: 'none' }}
              {...resizerProps}
            >
              <div
                className="absolute inset-y-0 left-1/2 w-px -translate-x-1/2 group-hover:w-0.5"
                style={{ background: 'var(--color-border)' }}
              />
            </div>
            <div data-testid="pattern-area" className="flex min-h-0 min-w-0 flex-1 flex-col">
              <PatternWithAnnotations project={project} />
            </div>
          </>
        )}
      </div>
    </div>
  );
}
