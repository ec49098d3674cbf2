import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { createFakeNative } from '../testing/fakeNative';

const WS = '/home/kit/Knitting';

// The project views' script, held back until a test lets it finish loading; the first `failures`
// loads fail as a damaged or missing script does.
const views = { imports: 0, failures: 0, finish: () => {}, finished: Promise.resolve() };

// A freshly loaded page: the views' script not yet asked for, the stores at their start.
async function freshPage() {
  vi.resetModules();
  views.imports = 0;
  views.failures = 0;
  views.finished = new Promise<void>((resolve) => (views.finish = resolve));
  vi.doMock('./ProjectViews', async (importOriginal) => {
    views.imports += 1;
    await views.finished;
    if (views.failures > 0) {
      views.failures -= 1;
      throw new TypeError('Importing a module script failed.');
    }
    return importOriginal();
  });
  localStorage.clear();
  const [{ App }, { useWorkspaceStore }] = await Promise.all([
    import('./App'),
    import('../stores/workspaceStore'),
  ]);
  return { App, useWorkspaceStore };
}

const commands = (bridge: FakeBridge) => bridge.names().filter((name) => !name.startsWith('shell:'));

describe('project views on demand', () => {
  beforeEach(() => vi.useRealTimers());

  it('applies a known folder once the project views have run, with the requests in their order', async () => {
    const { App } = await freshPage();
    const bridge = installFakeBridge(createFakeNative({ path: WS, workspaces: { [WS]: {} } }).handlers);
    const { container } = render(<App />);
    await vi.waitFor(() => expect(views.imports).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(container).toBeEmptyDOMElement();
    expect(commands(bridge)).toEqual(['get_workspace_path']);

    views.finish();
    expect(await screen.findByText('No projects yet', {}, { timeout: 10_000 })).toBeInTheDocument();
    await waitFor(() => expect(commands(bridge)).toContain('update_workspace_settings'));
    expect(commands(bridge)).toEqual([
      'get_workspace_path',
      'get_workspace_settings',
      'list_projects',
      'update_workspace_settings',
    ]);
  });

  it('loads the project views behind the chooser; a chosen folder waits for them', async () => {
    const { App, useWorkspaceStore } = await freshPage();
    const bridge = installFakeBridge(createFakeNative({ dialogs: [WS] }).handlers);
    const user = userEvent.setup();
    render(<App />);
    const choose = await screen.findByRole('button', { name: 'Choose Workspace Folder' });
    // Asked for without a click, and without a request to the native side.
    await vi.waitFor(() => expect(views.imports).toBe(1));
    expect(commands(bridge)).toEqual(['get_workspace_path']);

    await user.click(choose);
    await waitFor(() => expect(commands(bridge)).toContain('choose_workspace'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(useWorkspaceStore.getState().path).toBeNull();
    expect(screen.getByRole('button', { name: 'Setting up…' })).toBeInTheDocument();
    expect(commands(bridge)).toEqual(['get_workspace_path', 'choose_workspace']);

    views.finish();
    expect(await screen.findByText('No projects yet', {}, { timeout: 10_000 })).toBeInTheDocument();
    await waitFor(() => expect(commands(bridge)).toContain('update_workspace_settings'));
    expect(commands(bridge)).toEqual([
      'get_workspace_path',
      'choose_workspace',
      'get_workspace_settings',
      'list_projects',
      'update_workspace_settings',
    ]);
    expect(useWorkspaceStore.getState().path).toBe(WS);
  });

  it.each([
    ['a known folder', { path: WS, workspaces: { [WS]: {} } }],
    ['the chooser, loading them behind it', { dialogs: [WS] }],
  ])('shows a failed load with a way to try again, and the next try loads afresh (%s)', async (_case, state) => {
    const { App } = await freshPage();
    views.failures = 2;
    views.finish();
    const bridge = installFakeBridge(createFakeNative(state).handlers);
    const user = userEvent.setup();
    render(<App />);
    const alert = await screen.findByRole('alert', {}, { timeout: 5_000 });
    expect(alert).toHaveTextContent('The project views could not be loaded');
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    // Tried again, not answered from the failure kept from before.
    await vi.waitFor(() => expect(views.imports).toBe(2));
    expect(await screen.findByRole('alert')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    await vi.waitFor(() => expect(views.imports).toBe(3));
    if ('dialogs' in state) {
      expect(commands(bridge)).toEqual(['get_workspace_path']);
      await user.click(await screen.findByRole('button', { name: 'Choose Workspace Folder' }));
    }
    expect(await screen.findByText('No projects yet', {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    await waitFor(() => expect(commands(bridge)).toContain('update_workspace_settings'));
    expect(commands(bridge).slice(-3)).toEqual(['get_workspace_settings', 'list_projects', 'update_workspace_settings']);
  });
});
