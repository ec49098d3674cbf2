import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { createFakeNative } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { WorkspaceChooser } from './WorkspaceChooser';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { loadViews } from './views';

// The project views' script loads once per page; here once per file, ahead of the timed waits.
beforeAll(() => loadViews());
beforeEach(resetPage);

const BUTTON = 'Choose Workspace Folder';

describe('WorkspaceChooser', () => {
  it('explains the folder and offers the button', () => {
    render(<WorkspaceChooser />);
    expect(screen.getByRole('heading', { name: 'Purlwick' })).toBeInTheDocument();
    expect(
      screen.getByText(
        'Choose a folder where your projects and patterns will be saved. You can use any folder — including one synced by Dropbox or Syncthing.',
      ),
    ).toBeInTheDocument();
  });

  it.each([
    ['a dismissed dialog', 'Not found: No folder selected', 'Not found: No folder selected'],
    ['a set-up failure', 'IO error: Permission denied (os error 13)', 'IO error: Permission denied (os error 13)'],
    ['the exact text Cancelled', 'Cancelled', null],
    ['a text that only contains Cancelled', 'Cancelled by user', 'Cancelled by user'],
  ])('after %s shows %s and is usable again', async (_case, failure, shown) => {
    let reject!: (text: string) => void;
    installFakeBridge().on('choose_workspace', () => new Promise((_, r) => (reject = r)));
    const user = userEvent.setup();
    render(<WorkspaceChooser />);
    await user.click(screen.getByRole('button', { name: BUTTON }));
    const busy = screen.getByRole('button', { name: 'Setting up…' });
    expect(busy).toBeDisabled();
    reject(failure);
    const button = await screen.findByRole('button', { name: BUTTON });
    expect(button).toBeEnabled();
    if (shown === null) {
      expect(screen.queryByText(failure)).toBeNull();
    } else {
      expect(screen.getByText(shown)).toHaveStyle({ color: 'var(--color-danger)' });
    }
    expect(useWorkspaceStore.getState().path).toBeNull();
  });

  it('clears the earlier error on the next try and stores the chosen folder', async () => {
    const native = createFakeNative({ dialogs: [null, '/home/kit/Knitting'], workspaces: {} });
    const bridge = installFakeBridge(native.handlers);
    const user = userEvent.setup();
    render(<WorkspaceChooser />);
    await user.click(screen.getByRole('button', { name: BUTTON }));
    expect(await screen.findByText('Not found: No folder selected')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: BUTTON }));
    await waitFor(() => expect(useWorkspaceStore.getState().path).toBe('/home/kit/Knitting'));
    expect(screen.queryByText('Not found: No folder selected')).toBeNull();
    // The chosen folder's settings are asked for at once.
    expect(bridge.names()).toEqual(['choose_workspace', 'choose_workspace', 'get_workspace_settings']);
  });

  it('in the Android form only reports the failure and calls nothing', async () => {
    vi.resetModules();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14)');
    const bridge = installFakeBridge();
    const { WorkspaceChooser: AndroidChooser } = await import('./WorkspaceChooser');
    render(<AndroidChooser />);
    expect(screen.getByText('Could not initialize workspace. Please reinstall the app.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
    expect(bridge.names()).toEqual([]);
  });
});
