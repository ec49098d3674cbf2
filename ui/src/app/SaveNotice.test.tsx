import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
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
import type { AnnotationPage, Project, Subcounter } from '../api/types';
import { usePatternStore } from '../patterns/patternStore';
import { createFakePatterns } from '../patterns/testing/fakePatterns';
import { patternMeta } from '../patterns/testing/viewerSupport';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { flushForClose, installFlush, registerFlush } from '../shell/flush';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { editedProject, useProjectStore } from '../stores/projectStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { passConfirmDelay } from '../testing/confirmDelay';
import { createFakeNative, makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { makeMossTheme } from '../testing/themeFixtures';
import { loadViews } from './views';

// The project's tools belong to other areas; here only what they send matters. The pattern list
// stays: it shows whether a pattern delete went through.
vi.mock('../counters/CountersPanel', () => ({ CountersPanel: () => null }));
vi.mock('../counters/TimerWidget', () => ({ TimerWidget: () => null }));
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => null }));
vi.mock('../patterns/PatternPane', () => ({ PatternPane: () => null }));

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

// The window on a workspace holding `stored` (Hat by default), whose settings name
// `lastOpen` as the project open when the app last closed.
function start(extra: Parameters<typeof installFakeBridge>[0] = {}, stored: Project[] = [hat], lastOpen: string | null = null) {
  const workspace = createFakeNative({ path: WS, workspaces: { [WS]: { last_open_project_id: lastOpen } } });
  const projects = fakeProjectCommands(stored);
  const bridge = installFakeBridge({ ...workspace.handlers, ...projects.handlers, ...extra });
  render(<App />);
  return { bridge, projects };
}

async function setup(extra: Parameters<typeof installFakeBridge>[0] = {}, stored: Project[] = [hat]) {
  const started = start(extra, stored);
  await screen.findByRole('button', { name: /Hat/ });
  return started;
}

const notice = () => screen.queryByText(/^Not saved: /);

// Lets every answer on its way land.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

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
      // A refused project or pattern delete left it whole: it was not deleted.
      const said = command === 'delete_project' || command === 'delete_pattern' ? 'Not deleted' : 'Not saved';
      expect(alerts[0], command).toHaveTextContent(`${said}: ${failure}`);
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

// Holds each call of `command` until the test lets it through. `handler` answers as the native
// side would when it reads (`'sent'`: a list read while a delete is still on its way) or when it
// has done the work (`'let through'`).
function held(bridge: FakeBridge, command: string, handler: (args: Record<string, unknown>) => unknown, reads: 'sent' | 'let through') {
  const waiting: Array<() => void> = [];
  bridge.on(command, (args) => {
    const run = (): { ok: unknown } | { err: unknown } => {
      try {
        return { ok: handler(args) };
      } catch (reason) {
        return { err: reason };
      }
    };
    const early = reads === 'sent' ? run() : null;
    return new Promise((resolve, reject) =>
      waiting.push(() => {
        const answer = early ?? run();
        if ('err' in answer) reject(answer.err);
        else resolve(answer.ok);
      }),
    );
  });
  return {
    waiting: () => waiting.length,
    letThrough: () => act(async () => waiting.shift()!()),
  };
}

const ROFS = 'IO error: Read-only file system (os error 30)';

describe('a project or pattern delete is whole or nothing on screen', () => {
  const scarf = makeProject({ id: 'p2-scarf', title: 'Scarf', pattern_ids: ['pat-1'] });
  const chart = patternMeta({ id: 'pat-1', title: 'Chart' });
  const orders = ['the delete answered first', 'the list answered first'] as const;
  type Outcome = 'refused' | 'done' | 'gone already';

  // Deletes Hat from its details; the list the closed screen asks for is the list refresh.
  async function deleteProject(outcome: Outcome, order: (typeof orders)[number]) {
    const user = userEvent.setup();
    const { bridge, projects } = await setup({}, [hat, makeProject({ id: 'p3-sock', title: 'Sock' })]);
    await user.click(screen.getByRole('button', { name: /Hat/ }));
    await user.click(await screen.findByRole('tab', { name: 'Details' }));
    // Removed by a sync tool while open.
    if (outcome === 'gone already') projects.remove('p1-hat');
    const remove = held(bridge, 'delete_project', (args) => {
      if (outcome === 'refused') throw READ_ONLY;
      return projects.handlers.delete_project!(args);
    }, 'let through');
    const list = held(bridge, 'list_projects', projects.handlers.list_projects!, 'sent');
    await user.click(screen.getByRole('button', { name: 'Delete project' }));
    passConfirmDelay();
    await user.click(screen.getByRole('button', { name: 'Confirm delete' }));
    await waitFor(() => expect([remove.waiting(), list.waiting()]).toEqual([1, 1]));
    for (const next of order === orders[0] ? [remove, list] : [list, remove]) await next.letThrough();
    await settle();
    return {
      bridge,
      shown: screen.queryByRole('button', { name: /Hat/ }) !== null,
      write: ['increment_main', () => countersApi.incrementMain('p1-hat', 1)] as const,
    };
  }

  // Deletes Chart from Scarf's pattern list; the list refresh is a pattern pane attaching.
  async function deletePattern(outcome: Outcome, order: (typeof orders)[number]) {
    const user = userEvent.setup();
    const library = createFakePatterns([{ meta: chart, bytes: [] }]);
    const { bridge, projects } = await setup(library.handlers, [hat, scarf]);
    await user.click(screen.getByRole('button', { name: /Scarf/ }));
    await screen.findByRole('heading', { name: 'Scarf' });
    const attachPane = () => act(() => void usePatternStore.getState().attachPane(editedProject(useProjectStore.getState())!));
    await attachPane();
    const remove = held(bridge, 'delete_pattern', (args) => {
      if (outcome === 'refused') throw READ_ONLY;
      return library.handlers.delete_pattern!(args);
    }, 'let through');
    const list = held(bridge, 'list_patterns', library.handlers.list_patterns!, 'sent');
    await user.click(await screen.findByRole('button', { name: 'Remove pattern Chart' }));
    passConfirmDelay();
    await user.click(within(screen.getByRole('dialog', { name: 'Delete pattern?' })).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(remove.waiting()).toBe(1));
    await attachPane();
    expect(list.waiting()).toBe(1);
    for (const next of order === orders[0] ? [remove, list] : [list, remove]) await next.letThrough();
    await settle();
    const inRecord = [editedProject(useProjectStore.getState())!.pattern_ids, projects.project('p2-scarf')!.pattern_ids];
    // The pattern id stays in the project's record, on screen and on disk, exactly when the pattern does.
    const shown = screen.queryByRole('button', { name: 'Remove pattern Chart' }) !== null;
    for (const ids of inRecord) expect(ids.includes('pat-1')).toBe(shown);
    return {
      bridge,
      shown,
      write: ['save_annotations', () => annotationsApi.save(annotation, 'p2-scarf')] as const,
    };
  }

  const kinds = [
    { kind: 'project', run: deleteProject, outcomes: ['refused', 'done', 'gone already'] as Outcome[] },
    // A pattern already gone answers as a delete that went through.
    { kind: 'pattern', run: deletePattern, outcomes: ['refused', 'done'] as Outcome[] },
  ];

  it.each(kinds)('a $kind stays listed and the notice says it was not deleted exactly when the delete is refused', async ({ run, outcomes }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const outcome of outcomes) {
      for (const order of orders) {
        const label = `${outcome}, ${order}`;
        const { bridge, shown, write } = await run(outcome, order);
        const refused = outcome === 'refused';
        expect(shown, label).toBe(refused);
        if (refused) expect(screen.getByRole('alert'), label).toHaveTextContent(`Not deleted: ${READ_ONLY}`);
        else expect(screen.queryByRole('alert'), label).toBeNull();
        // Still there, its writes count; gone, they are no news.
        await send(bridge, write[0], ROFS, write[1]);
        if (refused) expect(screen.getByRole('alert'), label).toHaveTextContent(`Not saved: ${ROFS}`);
        else expect(screen.queryByRole('alert'), label).toBeNull();
        cleanup();
        resetPage();
      }
    }
  });
});

describe('opening a project', () => {
  it('shows no notice when the last opened project was removed between runs; a change to a removed project does', async () => {
    const user = userEvent.setup();
    const { bridge, projects } = start({}, [hat], 'p9-gone');
    expect(await screen.findByText('Not found: p9-gone')).toBeInTheDocument();
    await waitFor(() => expect(bridge.names()).toContain('touch_project'));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();

    // Nor while the knitter works elsewhere.
    await user.click(screen.getByRole('button', { name: '← All Projects' }));
    await user.click(await screen.findByRole('button', { name: /Hat/ }));
    await screen.findByRole('heading', { name: 'Hat' });
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();

    // Removed by a sync tool while open: the user's change can't be kept, and the notice says so.
    projects.remove('p1-hat');
    await user.click(screen.getByRole('tab', { name: 'Details' }));
    await user.type(screen.getByLabelText('Project name'), ' 2');
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Not saved: Not found: p1-hat'), { timeout: 2000 });
  });
});

describe('a pattern brought back by an import', () => {
  it.each(['before', 'after'] as const)('counts as there again once a list shows it, its save failing %s the list answers', async (when) => {
    const user = userEvent.setup();
    const { bridge } = await setup({ import_project: () => ({ type: 'success', imported: ['p2-scarf'] }) });
    bridge.answer('delete_pattern', null);
    await act(() => patternsApi.delete('pat-1'));
    await act(() => patternsApi.delete('pat-2'));
    // The bundle held Chart, not pat-2.
    const list = held(bridge, 'list_patterns', () => [patternMeta({ id: 'pat-1', title: 'Chart' })], 'sent');
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await waitFor(() => expect(list.waiting()).toBe(1));
    if (when === 'after') await list.letThrough();

    const save = (patternId: string, failure: string) =>
      send(bridge, 'save_annotations', failure, () => annotationsApi.save({ ...annotation, pattern_id: patternId }, 'p1-hat'));
    await save('pat-1', ROFS);
    await save('pat-2', READ_ONLY);
    if (when === 'before') {
      expect(screen.queryByRole('alert')).toBeNull();
      await list.letThrough();
    }
    // Chart's failure shows; the pattern still deleted stays no news.
    expect(screen.getByRole('alert')).toHaveTextContent(`Not saved: ${ROFS}`);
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

  // Closes one after another, and what the knitter does in between. The closing flush sends the
  // open note's text (a change typed since is in it) and the project folder is gone, so each save
  // fails; a close is held again once the knitter went on.
  type Step = { close: boolean } | 'close the notice' | 'count a row' | 'type';
  const sequences: Array<{ name: string; steps: Step[] }> = [
    { name: 'closed again at once', steps: [{ close: true }, { close: false }] },
    { name: 'the notice closed', steps: [{ close: true }, 'close the notice', { close: true }, { close: false }] },
    { name: 'a write sent', steps: [{ close: true }, 'count a row', { close: true }, { close: false }] },
    { name: 'more text typed', steps: [{ close: true }, 'type', { close: true }, { close: false }] },
    {
      name: 'gone on twice',
      steps: [{ close: true }, 'type', { close: true }, 'close the notice', { close: true }, { close: false }],
    },
  ];

  it.each(sequences)('held, then $name', async ({ steps }) => {
    const user = userEvent.setup();
    const { bridge } = await setup();
    bridge.fail('save_note', READ_ONLY).fail('increment_main', READ_ONLY);
    let text = 'k2, p2';
    onTestFinished(registerFlush(() => notesApi.save('p1-hat', 'n1', text).catch(() => undefined)));
    for (const [index, step] of steps.entries()) {
      if (step === 'close the notice') {
        await user.click(screen.getByRole('button', { name: 'Close notice' }));
      } else if (step === 'count a row') {
        await act(() => countersApi.incrementMain('p1-hat', 1).catch(() => undefined));
      } else if (step === 'type') {
        text += ' purlwise';
      } else {
        let stays: boolean | undefined;
        await act(async () => {
          stays = await flushForClose();
        });
        expect(stays, `step ${index}`).toBe(step.close);
        expect(notice(), `step ${index}`).toHaveTextContent(`Not saved: ${READ_ONLY}`);
      }
    }
  });

  it.each([
    { outcome: 'fails', stays: true },
    { outcome: 'is kept', stays: false },
  ])('a write on its way as the close starts that $outcome: stays open $stays', async ({ outcome, stays }) => {
    const { bridge } = await setup();
    const row = held(bridge, 'increment_main', () => {
      if (outcome === 'fails') throw READ_ONLY;
      return null;
    }, 'let through');
    void countersApi.incrementMain('p1-hat', 1).catch(() => undefined);
    let closing: Promise<boolean> | undefined;
    act(() => {
      closing = flushForClose();
    });
    await waitFor(() => expect(row.waiting()).toBe(1));
    await row.letThrough();
    let answer: boolean | undefined;
    await act(async () => {
      answer = await closing;
    });
    expect(answer).toBe(stays);
    if (stays) expect(notice()).toHaveTextContent(`Not saved: ${READ_ONLY}`);
    else expect(notice()).toBeNull();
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
