import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/fakeBridge';
import { createFakeNative } from '../testing/fakeNative';

const WS = '/home/kit/Knitting';

// The project views' script, held back until a test lets it finish loading.
const views = { imports: 0, finish: () => {}, finished: Promise.resolve() };

// A freshly loaded page: the views' script not yet asked for, the stores at their start.
async function freshPage() {
  vi.resetModules();
  views.imports = 0;
  views.finished = new Promise<void>((resolve) => (views.finish = resolve));
  vi.doMock('./ProjectViews', async (importOriginal) => {
    views.imports += 1;
    await views.finished;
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
});
