import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { flushAll } from '../shell/flush';
import { editorIn, installLayoutStandIns } from './testing/editorStandIns';
import { createFakeNotes, makeNote, NOT_UTF8, type FakeNotes, type SeededProject } from './testing/fakeNotes';
import { NotesPanel } from './NotesPanel';
import { passConfirmDelay } from '../testing/confirmDelay';
import { resetNoteStore, useNoteStore } from './noteStore';

beforeAll(installLayoutStandIns);
beforeEach(resetNoteStore);
afterEach(() => vi.useRealTimers());

// Lets the bridge's answers arrive, and `ms` pass on the clock (faked or real).
const settle = (ms = 0) =>
  act(async () => {
    if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(ms);
    else await new Promise<void>((resolve) => setTimeout(resolve, ms));
  });
// The save delay is measured on a fake clock; user-event needs the real one, so clicks after
// this go through fireEvent.
const fakeClock = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
const back = () => fireEvent.click(screen.getByRole('button', { name: '← Notes' }));

const gauge = makeNote('n1', 'Gauge', '2026-01-02T00:00:00+00:00');
const yarn = makeNote('n2', 'Yarn', '2026-01-01T00:00:00+00:00');

const seeded = { notes: [gauge, yarn], texts: { n1: '20 sts', n2: 'DK' } };

async function setup(projects: Record<string, SeededProject> = { p1: seeded, p2: seeded }) {
  const fake: FakeNotes = createFakeNotes(projects);
  const bridge: FakeBridge = installFakeBridge(fake.handlers);
  const user = userEvent.setup();
  const result = render(<NotesPanel projectId="p1" />);
  await settle();
  return { fake, bridge, user, ...result };
}

const rowTitles = () => screen.queryAllByRole('listitem').map((r) => r.firstElementChild!.textContent);
const editor = () => editorIn(document.body);
const typeInEditor = (text: string) =>
  act(() => editor().dispatch({ changes: { from: editor().state.doc.length, insert: text } }));
const saves = (bridge: FakeBridge) => bridge.argsOf('save_note');

async function open(user: ReturnType<typeof userEvent.setup>, title: string) {
  await user.click(screen.getByText(title));
  await settle();
}

describe('NotesPanel', () => {
  it('lists the notes newest first and opens one in the editor under its title', async () => {
    const { user, bridge } = await setup();
    expect(rowTitles()).toEqual(['Gauge', 'Yarn']);
    await open(user, 'Yarn');
    expect(screen.getByRole('button', { name: '← Notes' })).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Note title' })).toHaveValue('Yarn');
    expect(editor().state.doc.toString()).toBe('DK');
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
    expect(bridge.argsOf('get_note_content')).toEqual([{ projectId: 'p1', noteId: 'n2' }]);
  });

  it('creates an "Untitled" note, opens it empty, and lists it first on return', async () => {
    const { user, bridge } = await setup();
    await user.click(screen.getByRole('button', { name: 'New note' }));
    await user.keyboard('   {Enter}');
    await settle();
    expect(bridge.argsOf('create_note')).toEqual([{ projectId: 'p1', title: 'Untitled' }]);
    expect(screen.getByRole('textbox', { name: 'Note title' })).toHaveValue('Untitled');
    expect(editor().state.doc.toString()).toBe('');
    await user.click(screen.getByRole('button', { name: '← Notes' }));
    expect(rowTitles()).toEqual(['Untitled', 'Gauge', 'Yarn']);
    expect(bridge.names()).not.toContain('save_note');
  });

  it('saves once, 500 ms after the last of a burst of keystrokes, with the whole text', async () => {
    const { user, bridge, fake } = await setup();
    await open(user, 'Gauge');
    fakeClock();
    for (const ch of ' on 4mm') {
      typeInEditor(ch);
      await settle(100);
    }
    expect(saves(bridge)).toEqual([]);
    await settle(399);
    expect(saves(bridge)).toEqual([]);
    await settle(1);
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n1', content: '20 sts on 4mm' }]);
    await settle(2000);
    expect(saves(bridge)).toHaveLength(1);
    expect(fake.text('p1', 'n1')).toBe('20 sts on 4mm');
  });

  it.each([
    ['within 500 ms', 200, 1],
    ['after the save went', 1000, 1],
  ])('"← Notes" %s leaves exactly one save', async (_name, wait, count) => {
    const { user, bridge } = await setup();
    await open(user, 'Gauge');
    fakeClock();
    typeInEditor('!');
    await settle(wait);
    back();
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n1', content: '20 sts!' }]);
    await settle(2000);
    expect(saves(bridge)).toHaveLength(count);
    // The list comes back as it was, not reloaded, whatever the saves did to the order.
    expect(rowTitles()).toEqual(['Gauge', 'Yarn']);
    expect(bridge.argsOf('list_notes')).toHaveLength(1);
  });

  it('a waiting save is sent when the panel goes, and at once when the window closes', async () => {
    const { user, bridge, unmount } = await setup();
    await open(user, 'Gauge');
    fakeClock();
    typeInEditor('a');
    unmount();
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n1', content: '20 stsa' }]);
    await settle(500);
    expect(saves(bridge)).toHaveLength(1);

    vi.useRealTimers();
    const second = await setup();
    await open(second.user, 'Yarn');
    fakeClock();
    typeInEditor('b');
    second.bridge.clearCalls();
    await act(() => flushAll());
    expect(saves(second.bridge)).toEqual([{ projectId: 'p1', noteId: 'n2', content: 'DKb' }]);
    await settle(1000);
    expect(saves(second.bridge)).toHaveLength(1);
  });

  it('two panels of the same project edit one copy of the open note', async () => {
    const fake = createFakeNotes({ p1: seeded });
    installFakeBridge(fake.handlers);
    render(
      <>
        <section aria-label="landscape">
          <NotesPanel projectId="p1" />
        </section>
        <section aria-label="portrait">
          <NotesPanel projectId="p1" />
        </section>
      </>,
    );
    await settle();
    const panel = (name: string) => screen.getByRole('region', { name });
    for (const name of ['landscape', 'portrait']) {
      const row = within(panel(name)).queryByText('Gauge');
      if (row) {
        fireEvent.click(row);
        await settle();
      }
    }
    fakeClock();
    const typeIn = (name: string, text: string) =>
      act(() => {
        const view = editorIn(panel(name));
        view.dispatch({ changes: { from: view.state.doc.length, insert: text } });
      });
    typeIn('landscape', ' on 4mm');
    await settle(500);
    typeIn('portrait', ' needles');
    await settle(500);
    expect(fake.text('p1', 'n1')).toBe('20 sts on 4mm needles');
    expect(editorIn(panel('landscape')).state.doc.toString()).toBe('20 sts on 4mm needles');
  });

  it('leaving the tab and coming back within the save delay shows and keeps the newer text', async () => {
    const fake = createFakeNotes({ p1: seeded });
    const bridge = installFakeBridge(fake.handlers);
    const { rerender } = render(<NotesPanel projectId="p1" />);
    await settle();
    fireEvent.click(screen.getByText('Gauge'));
    await settle();
    fakeClock();
    typeInEditor(' on 4mm');
    await settle(100);
    rerender(<div>Counters</div>);
    rerender(<NotesPanel projectId="p1" />);
    await settle();
    fireEvent.click(screen.getByText('Gauge'));
    await settle();
    expect(editor().state.doc.toString()).toBe('20 sts on 4mm');
    typeInEditor('!');
    await settle(500);
    expect(fake.text('p1', 'n1')).toBe('20 sts on 4mm!');
    expect(saves(bridge).map((a) => a.content)).toEqual(['20 sts on 4mm', '20 sts on 4mm!']);
  });

  it('a project change closes the editor without dropping the old note\'s waiting save', async () => {
    const { user, bridge, rerender } = await setup();
    await open(user, 'Gauge');
    fakeClock();
    typeInEditor('x');
    rerender(<NotesPanel projectId="p2" />);
    await settle();
    expect(screen.queryByRole('button', { name: '← Notes' })).toBeNull();
    expect(bridge.argsOf('list_notes')).toEqual([{ projectId: 'p1' }, { projectId: 'p2' }]);
    fireEvent.click(screen.getByText('Yarn'));
    await settle();
    typeInEditor('y');
    await settle(500);
    expect(saves(bridge)).toEqual([
      { projectId: 'p1', noteId: 'n1', content: '20 stsx' },
      { projectId: 'p2', noteId: 'n2', content: 'DKy' },
    ]);
  });

  it.each([
    ['opened', 'get_note_content'],
    ['created', 'create_note'],
  ])('a note %s for the previous project is not shown under the next one', async (_name, cmd) => {
    const { user, fake, bridge, rerender } = await setup({
      p1: seeded,
      p2: { notes: [makeNote('n3', 'Swatch', '2026-01-03T00:00:00+00:00')], texts: { n3: '' } },
    });
    let release!: () => void;
    let listed!: () => void;
    bridge.on(cmd, (args) => new Promise((resolve) => (release = () => resolve(fake.handlers[cmd]!(args)))));
    bridge.on('list_notes', (args) => new Promise((resolve) => (listed = () => resolve(fake.handlers.list_notes!(args)))));
    if (cmd === 'get_note_content') fireEvent.click(screen.getByText('Gauge'));
    else {
      await user.click(screen.getByRole('button', { name: 'New note' }));
      await user.keyboard('Chart{Enter}');
    }
    rerender(<NotesPanel projectId="p2" />);
    // The native side answers in the order asked: the old project's answer comes first.
    await act(async () => release());
    await settle();
    await act(async () => listed());
    await settle();
    expect(screen.queryByRole('button', { name: '← Notes' })).toBeNull();
    expect(rowTitles()).toEqual(['Swatch']);
  });

  it('a list answered late for the previous project does not replace the next one\'s', async () => {
    const { fake, bridge, rerender } = await setup({
      p1: seeded,
      p2: { notes: [makeNote('n3', 'Swatch', '2026-01-03T00:00:00+00:00')], texts: { n3: '' } },
    });
    const held: Array<() => void> = [];
    bridge.on('list_notes', (args) => new Promise((resolve) => held.push(() => resolve(fake.handlers.list_notes!(args)))));
    rerender(<NotesPanel projectId="p2" />);
    rerender(<NotesPanel projectId="p1" />);
    await act(async () => held[1]!());
    await act(async () => held[0]!());
    await settle();
    expect(rowTitles()).toEqual(['Gauge', 'Yarn']);
  });

  it.each([
    ['a cleared title and Enter', '{Control>}a{/Control}{Backspace}{Enter}', ['Untitled'], ''],
    ['a new title and Enter', '{Control>}a{/Control} Swatch {Enter}', ['Swatch'], ' Swatch '],
    ['a new title and Escape', '{Control>}a{/Control}Swatch{Escape}', [], 'Gauge'],
    ['the same title and Enter', '{Enter}', [], 'Gauge'],
  ])('the title field renames on leaving it: %s', async (_name, keys, titles, shown) => {
    const { user, bridge } = await setup();
    await open(user, 'Gauge');
    const field = screen.getByRole('textbox', { name: 'Note title' });
    await user.click(field);
    await user.keyboard(keys);
    await settle();
    expect(field).not.toHaveFocus();
    expect(bridge.argsOf('rename_note').map((a) => a.title)).toEqual(titles);
    // The field is not rewritten by the answer.
    expect(field).toHaveValue(shown);
    await user.click(screen.getByRole('button', { name: '← Notes' }));
    expect(rowTitles()).toEqual([titles[0] ?? 'Gauge', 'Yarn']);
  });

  it('a failed rename keeps the old title in the list and the typed text in the field', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge } = await setup();
    bridge.fail('rename_note', 'Not found: n1');
    await open(user, 'Gauge');
    const field = screen.getByRole('textbox', { name: 'Note title' });
    await user.click(field);
    await user.keyboard(' swatch{Enter}');
    await settle();
    expect(error).toHaveBeenCalledWith('[notes]', 'Not found: n1');
    expect(field).toHaveValue('Gauge swatch');
    await user.click(screen.getByRole('button', { name: '← Notes' }));
    expect(rowTitles()).toEqual(['Gauge', 'Yarn']);
  });

  it('deletes only after confirmation, naming the note', async () => {
    const { user, bridge } = await setup();
    await user.click(within(screen.getAllByRole('listitem')[1]!).getByRole('button', { name: 'Delete note' }));
    const box = screen.getByRole('alertdialog', { name: 'Delete note?' });
    expect(box).toHaveTextContent('"Yarn" will be permanently deleted.');
    await user.click(within(box).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(bridge.names()).not.toContain('delete_note');

    await user.click(within(screen.getAllByRole('listitem')[1]!).getByRole('button', { name: 'Delete note' }));
    passConfirmDelay();
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await settle();
    expect(bridge.argsOf('delete_note')).toEqual([{ projectId: 'p1', noteId: 'n2' }]);
    expect(rowTitles()).toEqual(['Gauge']);
  });

  it('keeps the entry when the deletion fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge } = await setup();
    bridge.fail('delete_note', 'Workspace not configured');
    await user.click(within(screen.getAllByRole('listitem')[0]!).getByRole('button', { name: 'Delete note' }));
    passConfirmDelay();
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(error).toHaveBeenCalledWith('[notes]', 'Workspace not configured');
    expect(rowTitles()).toEqual(['Gauge', 'Yarn']);
  });

  it('shows nothing new when the list fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = createFakeNotes({ p1: { notes: [gauge] } });
    installFakeBridge(fake.handlers).fail('list_notes', 'IO error: gone');
    render(<NotesPanel projectId="p1" />);
    await settle();
    expect(screen.getByText('No notes yet')).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith('[notes]', 'IO error: gone');
  });

  const swatch = makeNote('n3', 'Swatch', '2026-01-03T00:00:00+00:00');
  // "Café yarn, 20 sts" as another editor saved it, in Latin-1, and the same saved again in UTF-8.
  const latin1 = Uint8Array.from('Café yarn, 20 sts', (ch) => ch.charCodeAt(0));
  const latin1Fixed = new TextEncoder().encode('Café yarn, 20 sts');
  it.each([
    ['not UTF-8', { n3: latin1 }, {}, NOT_UTF8],
    ['refused by the system', {}, { n3: 'Permission denied (os error 13)' }, 'IO error: Permission denied (os error 13)'],
    ['a folder', {}, { n3: 'Is a directory (os error 21)' }, 'IO error: Is a directory (os error 21)'],
  ])('a note whose text file is %s says why it can\'t be opened, and nothing writes it', async (_name, files, unreadable, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge, fake, unmount } = await setup({
      p1: { notes: [swatch, gauge, yarn], texts: { ...seeded.texts, ...files }, unreadable },
    });
    const stored = fake.text('p1', 'n3');
    await open(user, 'Swatch');
    const notice = screen.getByRole('alert');
    expect(within(notice).getByRole('heading')).toHaveTextContent("This note can't be opened");
    expect(notice).toHaveTextContent(reason);
    expect(document.querySelector('.cm-editor')).toBeNull();
    expect(screen.getByRole('textbox', { name: 'Note title' })).toHaveValue('Swatch');
    expect(error).toHaveBeenCalledWith('[notes]', reason);

    // A text handed in anyway, the save delay, the window closing and leaving send nothing.
    fakeClock();
    act(() => useNoteStore.getState().editContent('x'));
    await settle(1000);
    await act(() => flushAll());
    back();
    await settle(1000);
    expect(bridge.names()).toEqual(['list_notes', 'get_note_content']);
    expect(fake.text('p1', 'n3')).toEqual(stored);

    // The other notes open and save as ever.
    fireEvent.click(screen.getByText('Gauge'));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    typeInEditor('!');
    unmount();
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n1', content: '20 sts!' }]);
  });

  // The box's way out: the file is read again, and the box stays until the answer.
  it.each([
    { way: 'the file now reads', change: (fake: FakeNotes) => fake.writeFile('p1', 'n3', latin1Fixed), shows: { text: 'Café yarn, 20 sts' } },
    {
      way: 'still unreadable',
      change: (fake: FakeNotes) => fake.refuseFile('p1', 'n3', 'Permission denied (os error 13)'),
      shows: { reason: 'IO error: Permission denied (os error 13)' },
    },
  ])('"Try again" on a note that can\'t be opened, $way', async ({ change, shows }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge, fake } = await setup({ p1: { notes: [swatch, gauge], texts: { n3: latin1 } } });
    await open(user, 'Swatch');
    expect(screen.getByRole('alert')).toHaveTextContent(NOT_UTF8);
    const releases = bridge.hold('get_note_content');
    change(fake);
    await user.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Try again' }));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent(NOT_UTF8);
    expect(document.querySelector('.cm-editor')).toBeNull();
    await act(async () => releases[0]!());
    await settle();
    expect(bridge.argsOf('get_note_content')).toEqual([
      { projectId: 'p1', noteId: 'n3' },
      { projectId: 'p1', noteId: 'n3' },
    ]);
    expect(screen.getByRole('textbox', { name: 'Note title' })).toHaveValue('Swatch');
    if (shows.reason !== undefined) {
      expect(screen.getByRole('alert')).toHaveTextContent(shows.reason);
      expect(document.querySelector('.cm-editor')).toBeNull();
      return;
    }
    expect(screen.queryByRole('alert')).toBeNull();
    expect(editor().state.doc.toString()).toBe(shows.text);
    // Read at last, it is written like any other note.
    fakeClock();
    typeInEditor('!');
    await settle(500);
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n3', content: 'Café yarn, 20 sts!' }]);
  });

  // Two reads answered in the opposite order: one note clicked and then another, or two presses
  // of "Try again" on one note while its file changes. What was asked for last stays.
  const older = 'older text';
  const newer = 'newer text';
  it.each([
    { order: 'an old failure after a newer success', via: 'opening another note', first: 'refused', second: 'reads' },
    { order: 'an old success after a newer failure', via: 'opening another note', first: 'reads', second: 'refused' },
    { order: 'an old failure after a newer success', via: 'trying again', first: 'refused', second: 'reads' },
    { order: 'an old success after a newer failure', via: 'trying again', first: 'reads', second: 'refused' },
  ] as const)('a late note text never replaces a newer one: $order, $via', async ({ via, first, second }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const refusal = { first: 'Permission denied (os error 13)', second: 'Is a directory (os error 21)' };
    // n1 and n2 in the list; by opening, the first read is of n1 and the second of n2.
    const { user, bridge, fake } = await setup({ p1: { notes: [gauge, yarn], unreadable: { n1: 'Input/output error (os error 5)' } } });
    const [firstNote, secondNote, title] = via === 'opening another note' ? ['n1', 'n2', 'Yarn'] : ['n1', 'n1', 'Gauge'];
    const prepare = (noteId: string, state: 'reads' | 'refused', text: string, reason: string) =>
      state === 'reads' ? fake.writeFile('p1', noteId, text) : fake.refuseFile('p1', noteId, reason);
    let releases: Array<() => void>;
    if (via === 'opening another note') {
      releases = bridge.hold('get_note_content');
      prepare(firstNote, first, older, refusal.first);
      prepare(secondNote, second, newer, refusal.second);
      fireEvent.click(screen.getByText('Gauge'));
      fireEvent.click(screen.getByText('Yarn'));
    } else {
      await open(user, 'Gauge');
      releases = bridge.hold('get_note_content');
      const retry = () => fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Try again' }));
      prepare(firstNote, first, older, refusal.first);
      retry();
      prepare(secondNote, second, newer, refusal.second);
      retry();
    }
    await settle();
    expect(releases).toHaveLength(2);
    const newerShown = () => {
      expect(screen.getByRole('textbox', { name: 'Note title' })).toHaveValue(title);
      if (second === 'reads') {
        expect(screen.queryByRole('alert')).toBeNull();
        expect(editor().state.doc.toString()).toBe(newer);
      } else {
        expect(screen.getByRole('alert')).toHaveTextContent(`IO error: ${refusal.second}`);
        expect(document.querySelector('.cm-editor')).toBeNull();
      }
    };
    await act(async () => releases[1]!());
    await settle();
    newerShown();
    await act(async () => releases[0]!());
    await settle();
    newerShown();
  });

  it('a note without a text file opens empty and saves what is typed', async () => {
    const { user, bridge, fake } = await setup({ p1: { notes: [gauge, yarn], texts: { n1: '20 sts' } } });
    await open(user, 'Yarn');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(editor().state.doc.toString()).toBe('');
    fakeClock();
    typeInEditor('DK');
    await settle(500);
    expect(saves(bridge)).toEqual([{ projectId: 'p1', noteId: 'n2', content: 'DK' }]);
    expect(fake.text('p1', 'n2')).toBe('DK');
  });

  it('a created note whose text cannot be read stays listed with the list shown', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge } = await setup({ p1: {} });
    bridge.fail('get_note_content', 'IO error: gone');
    await user.click(screen.getByRole('button', { name: 'New note' }));
    await user.keyboard('Cuffs{Enter}');
    await settle();
    expect(rowTitles()).toEqual(['Cuffs']);
    expect(screen.queryByRole('button', { name: '← Notes' })).toBeNull();
  });
});
