import { useEffect, useState } from 'react';
import { CountersPanel } from '../counters/CountersPanel';
import { TimerWidget } from '../counters/TimerWidget';
import { Button } from '../kit/Button';
import { mergeClasses } from '../kit/mergeClasses';
import { PatternWithAnnotations } from './PatternWithAnnotations';
import { usePatternStore } from '../patterns/patternStore';
import { useProjectStore } from '../stores/projectStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { PortraitTabBar } from './PortraitTabBar';
import { panelsFor, type PanelContext, type PanelId } from './projectPanels';
import { asideDefaultWidth, useAsideWidth } from './useAsideWidth';
import { useScreenWakeLock } from './useScreenWakeLock';

export interface ProjectScreenProps {
  projectId: string;
  onOpenSettings: () => void;
}

const asidePanels = panelsFor('aside');
const portraitPanels = panelsFor('portrait');

export function ProjectScreen({ projectId, onOpenSettings }: ProjectScreenProps) {
  const activeTab = useProjectStore((s) => s.activeTab);
  const project = useProjectStore((s) => s.project);
  const error = useProjectStore((s) => s.projectError);
  const loadProject = useProjectStore((s) => s.loadProject);
  const setActiveProject = useProjectStore((s) => s.setActiveProject);
  const countersBottom = useWorkspaceStore((s) => s.portraitCountersBottom);
  const patterns = usePatternStore((s) => s.patterns);
  const loadedForProjectId = usePatternStore((s) => s.loadedForProjectId);

  const [asideTab, setAsideTab] = useState<PanelId>('counters');
  const { width: asideWidth, resizerProps } = useAsideWidth(asideDefaultWidth);

  useScreenWakeLock();

  useEffect(() => {
    loadProject(projectId);
  }, [projectId, loadProject]);

  const backToList = (
    <Button variant="outline" size="sm" onClick={() => setActiveProject(null)}>
      ← All Projects
    </Button>
  );

  if (error !== null) {
    // The project may be gone for good (deleted or renamed elsewhere): the way back is offered here.
    return (
      <div className="flex flex-col items-start gap-3 p-6">
        {backToList}
        <p className="text-sm" style={{ color: 'var(--color-danger)' }}>
          {error}
        </p>
      </div>
    );
  }
  if (project === null || project.id !== projectId) {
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
  // Beside the pattern the counters yield height to it: the pattern pane holds a floor for the
  // page, and the counters block shrinks down to the main counter, the sub-counters scrolling.
  const besidePattern = hasPatterns && activeTab === 'pattern';
  const context: PanelContext = { project, hasPatterns };

  const timer = (compact: boolean) =>
    project.timer_enabled ? <TimerWidget projectId={project.id} compact={compact} /> : null;

  // Above another tab the counters block takes at most what the tab's content leaves (see
  // portraitBody): the main counter keeps its place, the sub-counters scroll, and the block itself
  // scrolls when even the main counter does not fit.
  const countersSizing = expandCounters
    ? 'min-h-0 flex-1 overflow-y-auto'
    : besidePattern
      ? 'flex min-h-0 flex-col overflow-hidden'
      : 'flex min-h-0 flex-col overflow-y-auto';
  // The counters block and the tab body swap places by style only: moving them in the tree would
  // mount them afresh, and a mounted timer reads (and so closes) the running session.
  const countersBlock = (
    <div
      data-testid="portrait-counters"
      className={countersSizing}
      style={{ order: countersBottom ? 2 : 0 }}
    >
      {timer(besidePattern)}
      <div
        className={expandCounters ? undefined : 'flex min-h-0 flex-col'}
        style={{ borderBottom: '1px solid var(--color-border)', background: 'var(--color-surface)' }}
      >
        <CountersPanel
          projectId={project.id}
          expanded={!hasPatterns}
          fitHeight={!expandCounters}
          compact={besidePattern}
        />
      </div>
    </div>
  );

  const portraitPanel = portraitPanels.find((panel) => panel.id === activeTab);
  const portraitBody = expandCounters ? null : (
    // On the Pattern tab the body is never shorter than its content's floors (see besidePattern);
    // another tab keeps at least half of the screen's height, whatever the counters hold.
    <div
      data-testid="portrait-tab-body"
      className={mergeClasses('flex min-h-0 flex-1 flex-col', besidePattern ? 'min-h-fit' : 'min-h-[50%]')}
      style={{ order: 1 }}
    >
      {portraitPanel?.render(context)}
    </div>
  );
  const asidePanel = asidePanels.find((panel) => panel.id === asideTab);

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

      {/* No box of its own in portrait: its parts share the screen's column with the top bar, so
          the tab body's half is a half of the whole screen. */}
      <div data-testid="portrait-layout" className="hidden portrait:contents">
        {countersBottom && <PortraitTabBar borderBottom />}
        {countersBlock}
        {portraitBody}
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
          {timer(false)}
          <div role="tablist" className="flex shrink-0" style={{ borderBottom: '1px solid var(--color-border)' }}>
            {asidePanels.map((tab) => {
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
            {asidePanel?.render(context)}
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
