import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { useProjectStore } from '../stores/projectStore';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { createFakeNative, makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { loadViews } from './views';

// The project's tools belong to other areas and have their own tests.
vi.mock('../counters/CountersPanel', () => ({ CountersPanel: () => null }));
vi.mock('../counters/TimerWidget', () => ({ TimerWidget: () => null }));
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => null }));
vi.mock('../patterns/PatternPane', () => ({ PatternPane: () => null }));
vi.mock('../patterns/PatternList', () => ({ PatternList: () => null }));

const WS = '/home/kit/Knitting';
const hat = makeProject({ id: 'p1-hat', title: 'Hat', pattern_ids: ['pat-1'] });

// The project views' script loads once per page; here once per file, ahead of the timed waits.
beforeAll(() => loadViews());
beforeEach(resetPage);

function setup() {
  const workspace = createFakeNative({ path: WS, workspaces: { [WS]: {} } });
  const projects = fakeProjectCommands([hat]);
  const bridge = installFakeBridge({ ...workspace.handlers, ...projects.handlers, save_custom_themes: () => null });
  const user = userEvent.setup();
  render(<App />);
  return { bridge, user };
}

describe('App views', () => {
  it('opens the project screen in place of the list and comes back with the project first', async () => {
    const { bridge, user } = setup();
    await user.click(await screen.findByRole('button', { name: /Hat/ }));
    expect(await screen.findByRole('heading', { name: 'Hat' })).toBeInTheDocument();
    expect(bridge.names()).toEqual(expect.arrayContaining(['get_project', 'touch_project']));
    await user.click(screen.getByRole('button', { name: '← All Projects' }));
    expect(await screen.findByRole('heading', { name: 'Purlwick' })).toBeInTheDocument();
    expect(useProjectStore.getState().activeProjectId).toBeNull();
  });

  it('starts each opened project with the aside at its default width', async () => {
    const { user } = setup();
    await user.click(await screen.findByRole('button', { name: /Hat/ }));
    await screen.findByRole('heading', { name: 'Hat' });
    const resizer = screen.getByTestId('aside-resizer');
    fireEvent.pointerDown(resizer, { clientX: 300 });
    fireEvent.pointerMove(resizer, { clientX: 400 });
    fireEvent.pointerUp(resizer);
    expect(screen.getByTestId('landscape-layout').querySelector('aside')!.style.width).toBe('420px');
    await user.click(screen.getByRole('button', { name: '← All Projects' }));
    await user.click(await screen.findByRole('button', { name: /Hat/ }));
    await screen.findByRole('heading', { name: 'Hat' });
    expect(screen.getByTestId('landscape-layout').querySelector('aside')!.style.width).toBe('320px');
  });

  it('sends nothing for a theme change alone; the next settings save carries it', async () => {
    const { bridge, user } = setup();
    const saves = () => bridge.argsOf('update_workspace_settings').map((a) => a.settings);
    await user.click(await screen.findByRole('button', { name: 'Open settings' }));
    await waitFor(() => expect(saves()).toHaveLength(1));
    await user.click(within(screen.getByRole('dialog', { name: 'Settings' })).getByTitle('Mint'));
    await user.keyboard('{Escape}');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(saves()).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: /Hat/ }));
    await waitFor(() => expect(saves()).toHaveLength(2));
    expect(saves()[1]).toEqual({ theme: 'mint', last_open_project_id: 'p1-hat', portrait_counters_bottom: false });
  });

  it('opens the settings from the list, the project screen and Ctrl+,', async () => {
    const { user } = setup();
    await user.click(await screen.findByRole('button', { name: 'Open settings' }));
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(within(dialog).getByText(WS)).toBeInTheDocument();
    // The dialog's theme choice is the root's theme.
    await user.click(within(dialog).getByTitle('Mint'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('mint');
    expect(localStorage.getItem('pwk:theme')).toBe('mint');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();

    await user.click(screen.getByRole('button', { name: /Hat/ }));
    await screen.findByRole('heading', { name: 'Hat' });
    await user.click(screen.getByRole('button', { name: 'Open settings' }));
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeInTheDocument();
    await user.keyboard('{Control>},{/Control}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await user.keyboard('{Control>},{/Control}');
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeInTheDocument();
  });
});
