import { useProjectStore } from '../stores/projectStore';
import { applyTheme, injectCustomTheme, readStoredTheme } from '../themes/theme';
import { useWorkspaceStore } from '../stores/workspaceStore';

// Restores what workspace.json keeps for the page. The settings' own theme is not applied: the
// current theme belongs to this web view's local storage.
export async function loadWorkspaceSettings(): Promise<void> {
  const settings = await useWorkspaceStore.getState().readSettings();
  if (settings === null) return;
  const { last_open_project_id: lastProject, portrait_counters_bottom: countersBottom } = settings;
  const customThemes = settings.custom_themes ?? [];
  if (typeof lastProject === 'string' && lastProject !== '') {
    useProjectStore.getState().setActiveProject(lastProject);
  }
  if (countersBottom === true) useWorkspaceStore.getState().setPortraitCountersBottom(true);
  if (customThemes.length > 0) {
    useWorkspaceStore.getState().setCustomThemes(customThemes);
    for (const theme of customThemes) injectCustomTheme(theme);
    const stored = readStoredTheme();
    if (stored && customThemes.some((theme) => theme.id === stored)) applyTheme(stored);
  }
}
