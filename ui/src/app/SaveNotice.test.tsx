import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeAll, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { App } from './App';
import {
  annotationsApi,
  bundlesApi,
  countersApi,
  notesApi,
  patternsApi,
  projectsApi,
  timerApi,
  workspaceApi,
} from '../api/commands';
import type { AnnotationPage, Subcounter } from '../api/types';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { flushForClose, installFlush, registerFlush } from '../shell/flush';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { passConfirmDelay } from '../testing/confirmDelay';
import { createFakeNative, makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { makeMossTheme } from '../testing/themeFixtures';
import { loadViews } from './views';

// The project's tools belong to other areas; here only what they send matters.
vi.mock('../counters/CountersPanel', () => ({ CountersPanel: () => null }));
vi.mock('../counters/TimerWidget', () => ({ TimerWidget: () => null }));
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => null }));
vi.mock('../patterns/PatternPane', () => ({ PatternPane: () => null }));
vi.mock('../patterns/PatternList', () => ({ PatternList: () => null }));

const WS = '/home/kit/Knitting';
const hat = makeProject({ id: 'p1-hat', title: 'Hat' });
const subcounter: Subcounter = {
  id: 's1', label: 'Cable', color: null, current_row: 3, is_linked: true, repeat_start: null,
  repeat_end: null, is_archived: false, sort_order: 0, show_repeat_info: false, repeat_count: 0,
};
const annotation: AnnotationPage = {
  version: 1, pattern_id: 'pat-1', page: 0, navigation_bars: [], markup_layer: '[]', updated_at: '2026-01-01T00:00:00.000Z',
};
const settings = { theme: 'latte', last_open_project_id: null, portrait_counters_bottom: false };

beforeAll(() => loadViews());
beforeEach(resetPage);

async function setup(extra: Parameters<typeof installFakeBridge>[0] = {}) {
  const workspace = createFakeNative({ path: WS, workspaces: { [WS]: {} } });
  const projects = fakeProjectCommands([hat]);
  const bridge = installFakeBridge({ ...workspace.handlers, ...projects.handlers, ...extra });
  render(<App />);
  await screen.findByRole('button', { name: /Hat/ });
  return { bridge, projects };
}

const notice = () => screen.queryByText(/^Not saved: /);

// Sends one command whose failure the caller has already dealt with, and lets the answer land.
async function send(bridge: FakeBridge, command: string, failure: string, call: () => Promise<unknown> | void) {
  bridge.fail(command, failure);
  await act(async () => {
    await Promise.resolve(call()).catch(() => undefined);
  });
}

// Every write whose failure no view shows, as the page sends it. The two settings saves go
// through the workspace store, which swallows their failures.
const writes: Array<[string, () => Promise<unknown> | void]> = [
  ['update_workspace_settings', () => useWorkspaceStore.getState().saveSettings(settings)],
  ['save_custom_themes', () => useWorkspaceStore.getState().saveCustomThemes([makeMossTheme('custom-1')])],
  ['update_project', () => projectsApi.update(hat)],
  ['touch_project', () => projectsApi.touch('p1-hat')],
  ['save_pattern_position', () => projectsApi.savePosition('p1-hat', 'pat-1', 2, 1, 0, 0)],
  ['increment_main', () => countersApi.incrementMain('p1-hat', 1)],
  ['increment_subcounter', () => countersApi.incrementSub('p1-hat', 's1', 1)],
  ['set_counter_row', () => countersApi.setRow('p1-hat', 'ctr-main', 12)],
  ['reset_counter', () => countersApi.resetCounter('p1-hat', 'ctr-main')],
  ['add_subcounter', () => countersApi.addSub('p1-hat', 'Cable')],
  ['update_subcounter', () => countersApi.updateSub('p1-hat', subcounter)],
  ['update_main_counter', () => countersApi.updateMain('p1-hat', 'Main Row', 40)],
  ['delete_subcounter', () => countersApi.deleteSub('p1-hat', 's1')],
  ['start_timer', () => timerApi.start('p1-hat')],
  ['stop_timer', () => timerApi.stop('p1-hat')],
  ['reset_timer', () => timerApi.reset('p1-hat')],
  ['create_note', () => notesApi.create('p1-hat', 'Gauge')],
  ['save_note', () => notesApi.save('p1-hat', 'n1', 'text')],
  ['rename_note', () => notesApi.rename('p1-hat', 'n1', 'Gauge')],
  ['delete_note', () => notesApi.delete('p1-hat', 'n1')],
  ['save_annotations', () => annotationsApi.save(annotation, 'p1-hat')],
  ['delete_pattern', () => patternsApi.delete('pat-2')],
  ['delete_project', () => projectsApi.delete('p2-sock')],
];

// Reads, and the flows that show their own failures where they were started.
const others: Array<[string, () => Promise<unknown>]> = [
  ['get_workspace_settings', () => workspaceApi.getSettings()],
  ['choose_workspace', () => workspaceApi.choose()],
  ['list_projects', () => projectsApi.list()],
  ['get_project', () => projectsApi.get('p1-hat')],
  ['create_project', () => projectsApi.create('Socks')],
  ['list_all_tags', () => projectsApi.listAllTags()],
  ['get_counters', () => countersApi.get('p1-hat')],
  ['import_pattern', () => patternsApi.import('Chart')],
  ['import_pattern_data', () => patternsApi.importData('Chart', 'chart.png', [1, 2])],
  ['list_patterns', () => patternsApi.list()],
  ['get_pattern_asset_uri', () => patternsApi.getAssetUri('pat-1')],
  ['render_pdf_page', () => patternsApi.renderPage('pat-1', 0, 1)],
  ['get_annotations', () => annotationsApi.get('pat-1', 0, 'p1-hat')],
  ['list_notes', () => notesApi.list('p1-hat')],
  ['get_note_content', () => notesApi.getContent('p1-hat', 'n1')],
  ['get_timer', () => timerApi.get('p1-hat')],
  ['export_project', () => bundlesApi.exportProject('p1-hat')],
  ['export_all_projects', () => bundlesApi.exportAll()],
  ['import_project', () => bundlesApi.importProject('/tmp/hat.zip', [])],
];

describe('the "Not saved" notice', () => {
  it('shows each failed write once, at the top of the window, the latest failure in place of the one before', async () => {
    const { bridge } = await setup();
    for (const [command, call] of writes) {
      const failure = `IO error: Read-only file system (os error 30) [${command}]`;
      await send(bridge, command, failure, call);
      const alerts = screen.getAllByRole('alert');
      expect(alerts, command).toHaveLength(1);
      expect(alerts[0], command).toHaveTextContent(`Not saved: ${failure}`);
    }
    // Above the view: the project list follows it.
    const list = screen.getByRole('button', { name: /Hat/ });
    expect(screen.getByRole('alert').compareDocumentPosition(list) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('closes with ✕ and comes back with the next failure', async () => {
    const user = userEvent.setup();
    const { bridge } = await setup();
    await send(bridge, 'increment_main', 'IO error: No space left on device (os error 28)', () =>
      countersApi.incrementMain('p1-hat', 1),
    );
    await user.click(screen.getByRole('button', { name: 'Close notice' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await send(bridge, 'save_note', 'IO error: No space left on device (os error 28)', () =>
      notesApi.save('p1-hat', 'n1', 'x'),
    );
    expect(screen.getByRole('alert')).toHaveTextContent('Not saved: IO error: No space left on device (os error 28)');
  });

  it('shows nothing for a failed read or a flow that shows its own failures', async () => {
    const { bridge } = await setup();
    for (const [command, call] of others) {
      await send(bridge, command, 'IO error: Permission denied (os error 13)', call);
      expect(notice(), command).toBeNull();
    }
  });

  it('shows nothing for a details save that fails once its project is deleted, until an import brings it back', async () => {
    const user = userEvent.setup();
    const { bridge, projects } = await setup({
      import_project: () => ({ type: 'success', imported: ['p1-hat'] }),
    });
    // The native side runs the save beside the deletion: it finds the folder gone.
    const update = projects.handlers.update_project!;
    bridge.on(
      'update_project',
      (args) => new Promise((resolve, reject) => setTimeout(() => {
        try {
          resolve(update(args));
        } catch (reason) {
          reject(reason);
        }
      }, 20)),
    );
    await user.click(screen.getByRole('button', { name: /Hat/ }));
    await user.click(await screen.findByRole('tab', { name: 'Details' }));
    await user.type(screen.getByLabelText('Project name'), ' 2');
    await user.click(screen.getByRole('button', { name: 'Delete project' }));
    passConfirmDelay();
    await user.click(screen.getByRole('button', { name: 'Confirm delete' }));
    await screen.findByText('No projects yet');
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(bridge.names()).toContain('update_project');
    expect(projects.project('p1-hat')).toBeUndefined();
    expect(notice()).toBeNull();

    // Brought back by an import, the project's failures show again.
    await act(() => bundlesApi.importProject('/tmp/hat.zip', []).then(() => undefined));
    await send(bridge, 'increment_main', 'IO error: Read-only file system (os error 30)', () =>
      countersApi.incrementMain('p1-hat', 1),
    );
    expect(notice()).toHaveTextContent('Not saved: IO error: Read-only file system (os error 30)');
  });
});

// A delete whose answer the test gives when it likes.
function heldDelete(bridge: FakeBridge, command: string) {
  let answer: (refusal: string | null) => void = () => undefined;
  bridge.on(command, () => new Promise((resolve, reject) => {
    answer = (refusal) => (refusal === null ? resolve(null) : reject(refusal));
  }));
  return (refusal: string | null) => act(async () => answer(refusal));
}

const READ_ONLY = 'IO error: Permission denied (os error 13)';

describe('a delete counts once it is done', () => {
  // A delete, and a later write to what it deleted; the write's failure shows unless the delete
  // went through, whether it fails before or after the delete's answer.
  const kinds = [
    {
      deleteCommand: 'delete_project',
      remove: () => projectsApi.delete('p1-hat'),
      write: 'increment_main',
      call: () => countersApi.incrementMain('p1-hat', 1),
    },
    {
      deleteCommand: 'delete_pattern',
      remove: () => patternsApi.delete('pat-1'),
      write: 'save_annotations',
      call: () => annotationsApi.save(annotation, 'p1-hat'),
    },
  ];
  const cases = kinds.flatMap((kind) =>
    [READ_ONLY, null].flatMap((refusal) =>
      (['after', 'before'] as const).map((when) => ({ ...kind, refusal, when })),
    ),
  );

  it.each(cases)('$deleteCommand refused by $refusal, $write failing $when its answer', async (c) => {
    const { bridge } = await setup();
    const answer = heldDelete(bridge, c.deleteCommand);
    const removed = c.remove().catch(() => undefined);
    if (c.when === 'after') await answer(c.refusal);
    await send(bridge, c.write, 'IO error: Read-only file system (os error 30)', c.call);
    if (c.when === 'before') await answer(c.refusal);
    await act(() => removed);
    if (c.refusal === null) {
      expect(notice()).toBeNull();
    } else {
      // The write's failure is told once the delete is known to have been refused.
      expect(notice()).toHaveTextContent('Not saved: IO error: Read-only file system (os error 30)');
      await userEvent.setup().click(screen.getByRole('button', { name: 'Close notice' }));
      // Still there, so its writes keep counting.
      await send(bridge, c.write, 'IO error: No space left on device (os error 28)', c.call);
      expect(notice()).toHaveTextContent('Not saved: IO error: No space left on device (os error 28)');
    }
  });

  it('a refused delete leaves an earlier successful delete counted', async () => {
    const { bridge } = await setup();
    await send(bridge, 'delete_project', '', () => {
      bridge.answer('delete_project', null);
      return projectsApi.delete('p1-hat');
    });
    await send(bridge, 'delete_project', READ_ONLY, () => projectsApi.delete('p1-hat'));
    await send(bridge, 'increment_main', READ_ONLY, () => countersApi.incrementMain('p1-hat', 1));
    expect(notice()).toBeNull();
  });
});

describe('closing the window', () => {
  // What the closing flush sends, and the answers it gets.
  const failing = (command: string, call: () => Promise<unknown>) => ({ command, call, fails: true });
  const passing = (command: string, call: () => Promise<unknown>) => ({ command, call, fails: false });

  const cases: Array<{
    name: string;
    deleted?: boolean;
    writes: Array<{ command: string; call: () => Promise<unknown>; fails: boolean }>;
    stays: boolean;
  }> = [
    { name: 'nothing to send', writes: [], stays: false },
    { name: 'every write kept', writes: [passing('save_note', () => notesApi.save('p1-hat', 'n1', 'x'))], stays: false },
    { name: 'a note save refused', writes: [failing('save_note', () => notesApi.save('p1-hat', 'n1', 'x'))], stays: true },
    {
      name: 'one of two refused',
      writes: [
        passing('update_project', () => projectsApi.update(hat)),
        failing('save_annotations', () => annotationsApi.save(annotation, 'p1-hat')),
      ],
      stays: true,
    },
    {
      name: 'a write to a deleted project refused',
      deleted: true,
      writes: [failing('save_note', () => notesApi.save('p1-hat', 'n1', 'x'))],
      stays: false,
    },
    {
      name: 'a failure its caller shows',
      writes: [failing('update_project', () => projectsApi.update(hat, true))],
      stays: false,
    },
    { name: 'a read refused', writes: [failing('get_note_content', () => notesApi.getContent('p1-hat', 'n1'))], stays: false },
  ];

  it.each(cases)('$name: stays open $stays, then closes', async (c) => {
    const { bridge } = await setup();
    if (c.deleted) {
      bridge.answer('delete_project', null);
      await act(() => projectsApi.delete('p1-hat'));
    }
    for (const w of c.writes) {
      if (w.fails) bridge.fail(w.command, `IO error: No such file or directory (os error 2) [${w.command}]`);
      else bridge.answer(w.command, null);
    }
    // As the stores do: each pending save goes out in the flush, its failure caught there.
    onTestFinished(registerFlush(() => Promise.all(c.writes.map((w) => w.call().catch(() => undefined)))));
    let stays: boolean | undefined;
    await act(async () => {
      stays = await flushForClose();
    });
    expect(stays).toBe(c.stays);
    const shownFailure = c.writes.find((w) => w.fails && c.stays);
    if (shownFailure) expect(notice()).toHaveTextContent(`Not saved: IO error: No such file or directory (os error 2) [${shownFailure.command}]`);
    else expect(notice()).toBeNull();

    // The user has been told: the next close goes, even if a write fails again.
    await act(async () => {
      stays = await flushForClose();
    });
    expect(stays).toBe(false);
  });

  it('a failure from before the close does not hold it', async () => {
    const { bridge } = await setup();
    await send(bridge, 'increment_main', READ_ONLY, () => countersApi.incrementMain('p1-hat', 1));
    let stays: boolean | undefined;
    await act(async () => {
      stays = await flushForClose();
    });
    expect(stays).toBe(false);
  });

  it('is installed as the shell\'s close-time flush', async () => {
    const { bridge } = await setup();
    bridge.fail('save_note', READ_ONLY);
    onTestFinished(registerFlush(() => notesApi.save('p1-hat', 'n1', 'x').catch(() => undefined)));
    installFlush();
    let stays: boolean | undefined;
    await act(async () => {
      stays = await window.__pwkFlush!();
    });
    expect(stays).toBe(true);
  });
});
