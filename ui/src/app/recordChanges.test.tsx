import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PatternMeta, Project } from '../api/types';
import { usePatternStore } from '../patterns/patternStore';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { installFakeBridge, type FakeHandler } from '../shell/testing/fakeBridge';
import { flushAll } from '../shell/flush';
import { useProjectStore } from '../stores/projectStore';
import { passConfirmDelay } from '../testing/confirmDelay';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { ProjectScreen } from './ProjectScreen';

// The neighbours of the pattern list and the details stand in as markers.
vi.mock('../counters/CountersPanel', () => ({ CountersPanel: () => <div data-testid="counters" /> }));
vi.mock('../counters/TimerWidget', () => ({ TimerWidget: () => null }));
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => null }));
vi.mock('../patterns/PageViewer', () => ({ PageViewer: (p: { pattern: PatternMeta }) => <p>viewer {p.pattern.id}</p> }));

const meta = (id: string, title: string): PatternMeta => ({
  version: 1,
  id,
  title,
  filename: `${id}.pdf`,
  file_type: 'pdf',
  page_count: 2,
  created_at: '2026-01-01T00:00:00+00:00',
});
const alpha = meta('a', 'Alpha');

// The native side as the page sees it: project records, a pattern library, and commands that can
// be held. A held command does its work when it is let go (a write lands, a file comes in), or
// already when it is sent (`answerLater`: a list read now, answered later).
function fakeNative(project: Project) {
  const records = fakeProjectCommands([project]);
  const library = new Map<string, PatternMeta>([[alpha.id, alpha]]);
  let imports = 0;
  const handlers: Record<string, FakeHandler> = {
    ...records.handlers,
    list_patterns: () => [...library.values()],
    import_pattern: (args) => {
      imports += 1;
      const added = meta(`new-${imports}`, args.title as string);
      library.set(added.id, added);
      return added;
    },
    delete_pattern: (args) => {
      library.delete(args.patternId as string);
      return null;
    },
    save_pattern_position: () => null,
  };
  const bridge = installFakeBridge(handlers);
  const held: { cmd: string; release: () => void }[] = [];
  const hold = (cmd: string, answerLater = false) =>
    bridge.on(cmd, (args) => {
      const early = answerLater ? handlers[cmd]!(args) : undefined;
      return new Promise((resolve, reject) => {
        held.push({
          cmd,
          release: () => {
            try {
              resolve(answerLater ? early : handlers[cmd]!(args));
            } catch (reason) {
              reject(reason);
            }
          },
        });
      });
    });
  // Lets every held command of these names go at once, in the order they were sent.
  const release = async (...cmds: string[]) => {
    const going = held.filter((entry) => cmds.includes(entry.cmd));
    held.splice(0, held.length, ...held.filter((entry) => !going.includes(entry)));
    await act(async () => {
      for (const entry of going) entry.release();
    });
  };
  // Answers whatever is held, newest first, until nothing more is sent: the native side runs
  // commands side by side, so a later command may well finish first.
  const drain = async () => {
    for (;;) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      const next = held.pop();
      if (next === undefined) return;
      await act(async () => next.release());
    }
  };
  return { hold, release, drain, record: () => records.project(project.id)! };
}

// The screens as the app shows them: the project list, or the open project.
function Screens() {
  const open = useProjectStore((s) => s.activeProjectId);
  return open === null ? <p>project list</p> : <ProjectScreen projectId={open} onOpenSettings={() => {}} />;
}

const landscape = () => within(screen.getByTestId('landscape-layout'));
const portrait = () => within(screen.getByTestId('portrait-layout'));
const listed = (area: ReturnType<typeof within>) =>
  area.queryAllByRole('listitem').map((row: HTMLElement) => row.querySelector('button')!.textContent);

// Opens the project with both arrangements holding a pattern list: the aside's and the portrait
// "Pattern Select" tab's.
async function openProject(project: Project, shown = true) {
  act(() => {
    useProjectStore.getState().setActiveProject(project.id);
    useProjectStore.getState().setActiveTab('patterns');
  });
  if (shown) await screen.findByRole('heading', { name: project.title });
}

async function startImport(user: ReturnType<typeof userEvent.setup>, area: ReturnType<typeof within>, title: string) {
  await user.click(area.getByRole('button', { name: '+ Import Pattern' }));
  const dialog = screen.getByRole('dialog', { name: 'Import Pattern' });
  await user.type(within(dialog).getByLabelText('Title'), `${title}{Enter}`);
  await within(dialog).findByRole('button', { name: 'Importing…' });
  // Closed while busy, the dialog lets the other list start its own import.
  await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
}

async function deletePattern(user: ReturnType<typeof userEvent.setup>, title: string) {
  await user.click(landscape().getByRole('button', { name: `Remove pattern ${title}` }));
  passConfirmDelay();
  await user.click(within(screen.getByRole('dialog', { name: 'Delete pattern?' })).getByRole('button', { name: 'Delete' }));
}

const leave = (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: '← All Projects' }));

beforeEach(resetPage);

describe('changes to one project\'s record', () => {
  const hat = makeProject({ id: 'p1-hat', title: 'Hat', pattern_ids: ['a'] });

  const cases: {
    name: string;
    held: string[];
    act: (user: ReturnType<typeof userEvent.setup>, native: ReturnType<typeof fakeNative>) => Promise<void>;
    expected: Partial<Project>;
  }[] = [
    {
      name: 'two imports that finish together after leaving',
      held: ['import_pattern'],
      act: async (user, native) => {
        await startImport(user, landscape(), 'Chart');
        await startImport(user, portrait(), 'Border');
        await leave(user);
        await native.release('import_pattern');
      },
      expected: { pattern_ids: ['a', 'new-1', 'new-2'] },
    },
    {
      name: 'an import and a delete that finish together after leaving',
      held: ['import_pattern', 'delete_pattern'],
      act: async (user, native) => {
        await startImport(user, landscape(), 'Chart');
        await deletePattern(user, 'Alpha');
        await leave(user);
        await native.release('import_pattern', 'delete_pattern');
      },
      expected: { pattern_ids: ['new-1'] },
    },
    {
      name: 'an import that finishes after leaving while the rename sent on leaving is on its way',
      held: ['import_pattern', 'update_project'],
      act: async (user, native) => {
        await startImport(user, landscape(), 'Chart');
        await user.click(landscape().getByRole('tab', { name: 'Details' }));
        await user.type(landscape().getByLabelText('Project name'), ' Two');
        await leave(user);
        await native.release('import_pattern');
      },
      expected: { title: 'Hat Two', pattern_ids: ['a', 'new-1'] },
    },
    {
      name: 'a rename sent on leaving while the open project\'s import is being written',
      held: ['update_project'],
      act: async (user) => {
        await startImport(user, landscape(), 'Chart');
        await user.click(landscape().getByRole('tab', { name: 'Details' }));
        await user.type(landscape().getByLabelText('Project name'), ' Two');
        await leave(user);
      },
      expected: { title: 'Hat Two', pattern_ids: ['a', 'new-1'] },
    },
  ];

  it.each(cases)('keeps both: $name', async ({ held, act: steps, expected }) => {
    const user = userEvent.setup();
    const native = fakeNative(hat);
    for (const cmd of held) native.hold(cmd);
    render(<Screens />);
    await openProject(hat);
    await steps(user, native);
    await native.drain();
    expect(screen.getByText('project list')).toBeInTheDocument();
    expect(native.record()).toMatchObject(expected);
  });

  it('waits, when the window closes, for every change still in line', async () => {
    const user = userEvent.setup();
    const native = fakeNative(hat);
    native.hold('update_project');
    render(<Screens />);
    await openProject(hat);
    await startImport(user, landscape(), 'Chart');
    await startImport(user, portrait(), 'Border');
    let closed = false;
    const closing = flushAll().then(() => (closed = true));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(closed).toBe(false);
    await native.drain();
    await closing;
    expect(native.record().pattern_ids).toEqual(['a', 'new-1', 'new-2']);
  });
});

describe('an import that finishes after its project was left and opened again', () => {
  // What is still on its way when the import finishes: nothing, the project's record, or its
  // pattern list; each read before the import came in.
  const cases: { name: string; patternIds: string[]; late: 'get_project' | 'list_patterns' | null; rows: string[] }[] = [
    { name: 'a project without patterns', patternIds: [], late: null, rows: ['Chart'] },
    { name: 'a project without patterns, its record still on its way', patternIds: [], late: 'get_project', rows: ['Chart'] },
    { name: 'a project with a pattern', patternIds: ['a'], late: null, rows: ['Alpha', 'Chart'] },
    { name: 'a project with a pattern, its list still on its way', patternIds: ['a'], late: 'list_patterns', rows: ['Alpha', 'Chart'] },
  ];

  it.each(cases)('is listed and opened: $name', async ({ patternIds, late, rows }) => {
    const user = userEvent.setup();
    const sock = makeProject({ id: 'p2-sock', title: 'Sock', pattern_ids: patternIds });
    const native = fakeNative(sock);
    native.hold('import_pattern');
    render(<Screens />);
    await openProject(sock);
    await startImport(user, landscape(), 'Chart');
    await leave(user);
    if (late !== null) native.hold(late, true);
    await openProject(sock, late !== 'get_project');
    if (late === null) await waitFor(() => expect(listed(landscape())).toEqual(rows.slice(0, -1)));

    await native.release('import_pattern');
    await native.drain();
    expect(native.record().pattern_ids).toEqual([...patternIds, 'new-1']);
    expect(listed(landscape())).toEqual(rows);
    expect(usePatternStore.getState().activePatternId).toBe('new-1');
    expect(screen.getAllByText('viewer new-1').length).toBeGreaterThan(0);
  });
});
