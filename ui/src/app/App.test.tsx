import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { useProjectStore } from '../stores/projectStore';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { createFakeNative, makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { makeMossTheme } from '../testing/themeFixtures';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { askWorkspacePathEarly } from './earlyPath';
import { loadViews } from './views';

const WS = '/home/kit/Knitting';

// Its background, #f0f4ea, is what the injected rule is checked for below.
const mossTheme = makeMossTheme('custom-1b7e');

// Command names in call order, without the shell's own services (the zoom).
function commands(bridge: FakeBridge): string[] {
  return bridge.names().filter((name) => !name.startsWith('shell:'));
}

// The workspace commands only (the project list asks for its projects alongside).
function workspaceCalls(bridge: FakeBridge): string[] {
  return commands(bridge).filter((name) => name.includes('workspace'));
}

function renderApp() {
  return render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// The project views' script loads once per page; here once per file, ahead of the timed waits.
beforeAll(() => loadViews());
beforeEach(resetPage);

describe('App start-up', () => {
  it.each([
    ['a fresh start', null, () => screen.getByRole('button', { name: 'Choose Workspace Folder' })],
    ['a known folder', WS, () => screen.getByText('No projects yet')],
  ])('draws nothing until the folder question is answered, then the view for it (%s)', async (_case, answer, view) => {
    let release!: () => void;
    const native = createFakeNative({ path: answer, workspaces: { [WS]: {} } });
    const bridge = installFakeBridge(native.handlers).on(
      'get_workspace_path',
      () => new Promise((resolve) => (release = () => resolve(answer))),
    );
    const { container } = renderApp();
    expect(container).toBeEmptyDOMElement();
    await act(async () => release());
    await waitFor(() => expect(view()).toBeInTheDocument());
    expect(commands(bridge).filter((name) => name === 'get_workspace_path')).toHaveLength(1);
    if (answer === null) {
      // No settings request and no save until a folder is chosen.
      expect(commands(bridge)).toEqual(['get_workspace_path']);
    }
  });

  it('takes the folder question sent as the main script ran, without asking again', async () => {
    const bridge = installFakeBridge(createFakeNative({ path: WS, workspaces: { [WS]: {} } }).handlers);
    askWorkspacePathEarly();
    expect(commands(bridge)).toEqual(['get_workspace_path']);
    renderApp();
    expect(await screen.findByText('No projects yet')).toBeInTheDocument();
    await waitFor(() => expect(commands(bridge)).toContain('update_workspace_settings'));
    expect(commands(bridge).filter((name) => name === 'get_workspace_path')).toHaveLength(1);
  });

  it('restores the last project and counter position, in the order the native side relies on', async () => {
    const native = createFakeNative({
      path: WS,
      workspaces: { [WS]: { last_open_project_id: 'p1-hat', portrait_counters_bottom: true, theme: 'night' } },
      projects: [makeProject({ id: 'p1-hat', title: 'Hat' })],
    });
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    await waitFor(() => expect(bridge.argsOf('update_workspace_settings')).toHaveLength(2));
    expect(workspaceCalls(bridge)).toEqual([
      'get_workspace_path',
      'get_workspace_settings',
      'update_workspace_settings',
      'update_workspace_settings',
    ]);
    expect(bridge.argsOf('update_workspace_settings')).toEqual([
      { settings: { theme: 'latte', last_open_project_id: null, portrait_counters_bottom: false } },
      { settings: { theme: 'latte', last_open_project_id: 'p1-hat', portrait_counters_bottom: true } },
    ]);
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: 'p1-hat', activeTab: 'pattern' });
    // The settings' theme is not taken over: local storage decides.
    expect(document.documentElement.getAttribute('data-theme')).toBe('latte');
  });

  it('forgets a last project that cannot be opened, and offers the way back to a working list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const native = createFakeNative({
      path: WS,
      workspaces: { [WS]: { last_open_project_id: 'p9-gone' } },
      projects: [makeProject({ id: 'p1-hat', title: 'Hat' })],
    });
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    expect(await screen.findByText('Not found: p9-gone')).toBeInTheDocument();
    // Forgotten at once: the next start opens on the list even if the user closes the window now.
    await waitFor(() => expect(native.workspaceFile(WS)?.last_open_project_id).toBeNull());
    expect(bridge.argsOf('update_workspace_settings').map((a) => (a.settings as { last_open_project_id: unknown }).last_open_project_id)).toEqual([
      null,
      'p9-gone',
      null,
    ]);
    await userEvent.setup().click(screen.getByRole('button', { name: '← All Projects' }));
    await userEvent.setup().click(await screen.findByRole('button', { name: /Hat/ }));
    expect(await screen.findByRole('heading', { name: 'Hat' })).toBeInTheDocument();
    await waitFor(() => expect(native.workspaceFile(WS)?.last_open_project_id).toBe('p1-hat'));
  });

  it.each([
    ['names a loaded custom theme', mossTheme.id, mossTheme.id],
    ['names a theme the workspace does not have', 'custom-gone', 'latte'],
  ])('injects the custom themes and applies the stored theme (local storage %s)', async (_case, stored, shown) => {
    localStorage.setItem('pwk:theme', stored);
    const native = createFakeNative({ path: WS, workspaces: { [WS]: { custom_themes: [mossTheme] } } });
    installFakeBridge(native.handlers);
    renderApp();
    await waitFor(() => expect(useWorkspaceStore.getState().customThemes).toEqual([mossTheme]));
    expect(document.getElementById(`pwk-custom-${mossTheme.id}`)?.textContent).toContain('--color-bg: #f0f4ea;');
    expect(document.documentElement.getAttribute('data-theme')).toBe(shown);
  });

  it.each([
    ['the start screen, then a chosen folder', { dialogs: ['/home/kit/Other'] }],
    ['a folder whose themes do not include it', { path: WS, workspaces: { [WS]: { custom_themes: [mossTheme] } } }],
  ])('shows a remembered theme this workspace does not define as the default and writes it nowhere: %s', async (_case, setup) => {
    // The last theme is kept app-wide; custom themes belong to the workspace that made them.
    localStorage.setItem('pwk:theme', 'custom-elsewhere');
    const native = createFakeNative(setup);
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    const root = () => document.documentElement.getAttribute('data-theme');
    const chooser = !('path' in setup);
    if (chooser) {
      await screen.findByRole('button', { name: 'Choose Workspace Folder' });
      expect(root()).toBe('latte');
      await userEvent.setup().click(screen.getByRole('button', { name: 'Choose Workspace Folder' }));
    }
    await waitFor(() => expect(bridge.argsOf('update_workspace_settings')).not.toHaveLength(0));
    await screen.findByText('No projects yet');
    expect(root()).toBe('latte');
    const written = bridge.argsOf('update_workspace_settings').map((a) => (a.settings as { theme: string }).theme);
    expect(written.every((theme) => theme === 'latte')).toBe(true);
    const file = native.workspaceFile(chooser ? '/home/kit/Other' : WS);
    expect(JSON.stringify(file)).not.toContain('custom-elsewhere');
    // The choice itself stays, for the workspace that has the theme.
    expect(localStorage.getItem('pwk:theme')).toBe('custom-elsewhere');
  });

  it('leaves the custom themes alone when the settings have none, or cannot be read', async () => {
    const earlier = [mossTheme];
    useWorkspaceStore.setState({ customThemes: earlier });
    const native = createFakeNative({ path: WS, workspaces: { [WS]: {} } });
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    await waitFor(() => expect(commands(bridge)).toContain('update_workspace_settings'));
    expect(useWorkspaceStore.getState().customThemes).toBe(earlier);
    expect(document.head.querySelector('style[id^="pwk-custom-"]')).toBeNull();

    // A folder without workspace.json: the failure is swallowed and the list still shows.
    resetPage();
    const broken = createFakeNative({ path: '/tmp/empty' });
    installFakeBridge(broken.handlers);
    renderApp();
    expect(await screen.findAllByText('No projects yet')).not.toHaveLength(0);
  });

  it('saves the settings when the folder, the open project or the counter option changes, not the theme', async () => {
    const user = userEvent.setup();
    const native = createFakeNative({ path: WS, workspaces: { [WS]: {} }, projects: [makeProject({ id: 'p1-hat', title: 'Hat' })] });
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    await screen.findByRole('button', { name: /Hat/ });
    await waitFor(() => expect(bridge.argsOf('update_workspace_settings')).toHaveLength(1));
    const saves = () => bridge.argsOf('update_workspace_settings').map((a) => a.settings);

    localStorage.setItem('pwk:theme', 'mint'); // not a change the page acts on
    await user.click(screen.getByRole('button', { name: /Hat/ }));
    await waitFor(() => expect(saves()).toHaveLength(2));
    expect(saves()[1]).toEqual({ theme: 'latte', last_open_project_id: 'p1-hat', portrait_counters_bottom: false });

    act(() => useWorkspaceStore.getState().setPortraitCountersBottom(true));
    await waitFor(() => expect(saves()).toHaveLength(3));
    act(() => useProjectStore.getState().setActiveProject(null));
    await waitFor(() => expect(saves()).toHaveLength(4));
    expect(saves()[3]).toEqual({ theme: 'latte', last_open_project_id: null, portrait_counters_bottom: true });
    // Unchanged values send nothing more.
    act(() => useWorkspaceStore.getState().setCustomThemes([mossTheme]));
    await new Promise((r) => setTimeout(r, 20));
    expect(saves()).toHaveLength(4);
  });

  it('loads the chosen folder\'s settings before its first save', async () => {
    const user = userEvent.setup();
    const native = createFakeNative({
      dialogs: ['/home/kit/Other'],
      workspaces: { '/home/kit/Other': { last_open_project_id: 'p9-sock' } },
      projects: [makeProject({ id: 'p9-sock', title: 'Sock' })],
    });
    const bridge = installFakeBridge(native.handlers);
    renderApp();
    await user.click(await screen.findByRole('button', { name: 'Choose Workspace Folder' }));
    await waitFor(() => expect(bridge.argsOf('update_workspace_settings')).toHaveLength(2));
    expect(workspaceCalls(bridge).slice(0, 4)).toEqual([
      'get_workspace_path',
      'choose_workspace',
      'get_workspace_settings',
      'update_workspace_settings',
    ]);
    expect(native.workspaceFile('/home/kit/Other')?.last_open_project_id).toBe('p9-sock');
    expect(useProjectStore.getState().activeProjectId).toBe('p9-sock');
  });

  it('Ctrl+, toggles the settings flag even before a workspace is chosen', async () => {
    installFakeBridge(createFakeNative().handlers);
    const { container } = renderApp();
    await screen.findByRole('button', { name: 'Choose Workspace Folder' });
    const root = container.firstElementChild as HTMLElement;
    const flag = () => root.getAttribute('data-settings-open');
    expect(flag()).toBe('false');
    const user = userEvent.setup();
    await user.keyboard('{Control>},{/Control}');
    expect(flag()).toBe('true');
    await user.keyboard('{Control>},{/Control}');
    expect(flag()).toBe('false');
    expect(within(root).queryByRole('heading', { name: 'Purlwick' })).toBeInTheDocument();
  });
});
