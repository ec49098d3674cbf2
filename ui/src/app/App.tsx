import { useCallback, useEffect, useRef, useState } from 'react';
import { takeEarlyWorkspacePath } from './earlyPath';
import { useInterfaceZoom } from './interfaceZoom';
import { useGlobalShortcuts } from './shortcuts';
import { TitleBar } from './TitleBar';
import { isAndroid } from '../platform';
import { useProjectStore } from '../stores/projectStore';
import { useTheme } from '../themes/theme';
import { loadWorkspaceSettings } from './loadWorkspaceSettings';
import { loadedViews, loadViewsAfterFirstFrame, useViewsFailure, viewsReady } from './views';
import { SaveNotice } from './SaveNotice';
import { ViewsFailed } from './ViewsFailed';
import { WorkspaceChooser } from './WorkspaceChooser';
import { useWorkspaceStore } from '../stores/workspaceStore';

// The root view: no router, the stores decide what the window shows.
export function App() {
  const { path, loaded, portraitCountersBottom } = useWorkspaceStore();
  const { activeProjectId, projectError } = useProjectStore();
  // A project that cannot be opened is not remembered: the next start shows the list.
  const lastOpenProjectId = projectError === null ? activeProjectId : null;
  const { zoomIn, zoomOut, resetZoom } = useInterfaceZoom();
  const { theme, setTheme } = useTheme();
  const viewsFailure = useViewsFailure();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const openSettings = useCallback(() => setSettingsOpen(true), []);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);
  const toggleSettings = useCallback(() => setSettingsOpen((open) => !open), []);
  useGlobalShortcuts({ zoomIn, zoomOut, resetZoom, toggleSettings });

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // Left uncaught on purpose: a failure here is listed by the error overlay. A known folder
    // waits for the project views, so they draw in the same step as today's answer.
    void useWorkspaceStore.getState().start(() => void loadWorkspaceSettings(), viewsReady, takeEarlyWorkspacePath());
  }, []);

  // With the chooser on screen, the project views load in the background.
  useEffect(() => {
    if (loaded && path === null) loadViewsAfterFirstFrame();
  }, [loaded, path]);

  // The theme is written with the next save; changing it alone sends nothing.
  const themeRef = useRef(theme);
  themeRef.current = theme;
  useEffect(() => {
    if (path === null) return;
    useWorkspaceStore.getState().saveSettings({
      theme: themeRef.current,
      last_open_project_id: lastOpenProjectId,
      portrait_counters_bottom: portraitCountersBottom,
    });
  }, [path, lastOpenProjectId, portraitCountersBottom]);

  // The start-up waits for the views: a failure to load them shows even before.
  if (!loaded && viewsFailure === null) return null;
  // A folder is set only once the views have loaded (see `start` and the chooser).
  const views = path !== null ? loadedViews() : null;
  return (
    <div
      className="flex h-screen flex-col"
      data-settings-open={settingsOpen}
      style={{
        background: 'var(--color-bg)',
        paddingTop: isAndroid ? 'env(safe-area-inset-top)' : undefined,
      }}
    >
      <TitleBar />
      <SaveNotice />
      {viewsFailure !== null ? (
        <ViewsFailed reason={viewsFailure} />
      ) : views !== null ? (
        <>
          <views.AppShell>
            {activeProjectId === null ? (
              <views.ProjectList onOpenSettings={openSettings} />
            ) : (
              // Keyed, so each opened project starts with a fresh screen.
              <views.ProjectScreen key={activeProjectId} projectId={activeProjectId} onOpenSettings={openSettings} />
            )}
          </views.AppShell>
          <views.SettingsModal open={settingsOpen} onClose={closeSettings} theme={theme} onThemeChange={setTheme} />
        </>
      ) : (
        path === null && <WorkspaceChooser />
      )}
    </div>
  );
}
