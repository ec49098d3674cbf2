import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { flushAll } from '../shell/flush';
import { makeProject } from '../testing/fakeNative';
import { passConfirmDelay } from '../testing/confirmDelay';
import { resetPage } from '../testing/resetStores';
import { fakeProjectCommands } from './testing/fakeProjectCommands';
import { ProjectDetails } from './ProjectDetails';
import { useProjectStore } from '../stores/projectStore';

const hat = makeProject({
  id: 'p1-hat',
  title: 'Hat',
  yarn: ['Rios'],
  tags: ['aran'],
  last_open_page: 3,
  updated_at: '2026-01-01T00:00:00+00:00',
});
const otherTags = makeProject({ id: 'p2-sock', title: 'Sock', tags: ['wool', 'Socks'] });

// Testing Library drains pending work with a zero timeout after each async act; it advances a
// fake clock only when it sees the jest global, so the fake clock is offered under that name.
const withJest = globalThis as { jest?: unknown };
beforeEach(() => {
  resetPage();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  withJest.jest = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };
});
afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
  delete withJest.jest;
});

// The open project as the project screen holds it: in the project store.
function Screen() {
  const title = useProjectStore((s) => s.project?.title);
  const [shown, setShown] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setShown(false)}>
        leave
      </button>
      <span data-testid="screen-title">{title}</span>
      {shown && <ProjectDetails />}
    </>
  );
}

function setup(prepare?: (bridge: FakeBridge) => void, project: Project = hat) {
  const native = fakeProjectCommands([project, otherTags]);
  const bridge = installFakeBridge(native.handlers);
  prepare?.(bridge);
  useProjectStore.setState({ activeProjectId: project.id, project });
  const user = userEvent.setup({ delay: null });
  render(<Screen />);
  return { native, bridge, user };
}
const stored = () => useProjectStore.getState().project;

const updates = (bridge: FakeBridge) => bridge.argsOf('update_project').map((a) => a.project as Project);
// Lets the fake bridge's promise chains run out (the clock is fake, so no polling).
const settle = () =>
  act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
const wait = async (ms: number) => {
  await act(async () => void vi.advanceTimersByTime(ms));
  await settle();
};
const nameField = () => screen.getByLabelText('Project name');
const tagField = () => screen.getByLabelText('Tags');

describe('saving', () => {
  it('sends one whole record 500 ms after the last keystroke, and the screen follows it', async () => {
    const { bridge, native, user } = setup();
    await user.clear(nameField());
    await user.type(nameField(), 'Cap');
    await wait(499);
    expect(updates(bridge)).toEqual([]);
    await wait(1);
    await settle();
    expect(updates(bridge)).toEqual([{ ...hat, title: 'Cap' }]);
    expect(stored()).toEqual({ ...hat, title: 'Cap' });
    expect(screen.getByTestId('screen-title')).toHaveTextContent('Cap');
    expect(native.project('p1-hat')).toMatchObject({ title: 'Cap', last_open_page: 3 });
  });

  it('sends a burst of changes to different fields as one record', async () => {
    const { bridge, user } = setup();
    await user.click(screen.getByRole('button', { name: 'Hibernating' }));
    await wait(300);
    await user.type(tagField(), 'Cables{Enter}');
    await wait(500);
    await settle();
    expect(updates(bridge)).toHaveLength(1);
    expect(updates(bridge)[0]).toEqual({ ...hat, status: 'hibernating', tags: ['aran', 'cables'] });
    expect(screen.getByRole('button', { name: 'Hibernating' })).toHaveAttribute('aria-pressed', 'true');
  });

  it.each([
    ['a cleared name comes back from the last save', '', 'Hat', []],
    ['a blank name comes back from the last save', '   ', 'Hat', []],
    ['outer spaces are trimmed in the field and in the save', '  Cap  ', 'Cap', ['Cap']],
    ['a name emptied key by key keeps the last saved name', '{Backspace}{Backspace}{Backspace}', 'Hat', ['Hat']],
  ])('on leaving the name field, %s', async (_case, typed, shown, sent) => {
    const { bridge, user } = setup();
    // Backspaces empty the saved name key by key; other cases start from a cleared field.
    if (!typed.startsWith('{Backspace}')) await user.clear(nameField());
    if (typed !== '') await user.type(nameField(), typed);
    await user.click(screen.getByText('Status'));
    expect(nameField()).toHaveValue(shown);
    await wait(500);
    await act(async () => {});
    expect(updates(bridge).map((p) => p.title)).toEqual(sent);
  });

  it('still sends a change made just before the editor goes away', async () => {
    const { bridge, user } = setup();
    await user.click(screen.getByRole('button', { name: 'Complete' }));
    await user.click(screen.getByRole('button', { name: 'leave' }));
    await wait(500);
    await settle();
    expect(updates(bridge)).toHaveLength(1);
    expect(updates(bridge)[0]!.status).toBe('complete');
  });

  it('sends a pending change at once when the window closes, and only once', async () => {
    const { bridge, user } = setup();
    await user.click(screen.getByRole('switch', { name: 'Enable timer' }));
    await act(async () => flushAll());
    expect(updates(bridge).map((p) => p.timer_enabled)).toEqual([true]);
    await wait(1000);
    await act(async () => flushAll());
    expect(updates(bridge)).toHaveLength(1);
  });

  it('keeps the entered values when a save fails, and sends them all with the next change', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, user } = setup();
    bridge.fail('update_project', 'IO error: No such file or directory (os error 2)');
    await user.click(screen.getByRole('button', { name: 'Complete' }));
    await wait(500);
    await settle();
    expect(error).toHaveBeenCalled();
    expect(stored()).toEqual(hat);
    expect(screen.getByRole('button', { name: 'Complete' })).toHaveAttribute('aria-pressed', 'true');
    await user.click(screen.getByRole('switch', { name: 'Enable timer' }));
    await wait(500);
    await settle();
    expect(updates(bridge)).toHaveLength(2);
    expect(updates(bridge)[1]).toMatchObject({ status: 'complete', timer_enabled: true });
  });
});

describe('a field being typed in', () => {
  // Typed with the focus kept throughout and a pause between the two parts, long enough for the
  // first part's save to come back. The field shows what was typed, the saves send the trimmed
  // name (the stored one while it is blank) and the lists as typed.
  const row = (name: string) => () => screen.getByLabelText(name);
  it.each([
    ['the name, spaces at its end', nameField, 'title', '{End} Bobble ', 'Hat', ['Hat Bobble ', 'Hat Bobble Hat'], ['Hat Bobble', 'Hat Bobble Hat']],
    ['the name, emptied', nameField, 'title', '{Backspace}{Backspace}{Backspace}', 'Bobble Hat', ['', 'Bobble Hat'], ['Hat', 'Bobble Hat']],
    ['a yarn row', row('Yarn 1'), 'yarn', '{End} Teal ', 'Feather', ['Rios Teal ', 'Rios Teal Feather'], [['Rios Teal '], ['Rios Teal Feather']]],
    ['a needles row', row('Needles / Hook 1'), 'needles', '{End} ', 'circular', ['4mm ', '4mm circular'], [['4mm '], ['4mm circular']]],
    ['the tag field', tagField, 'tags', 'wool{Enter}ca', 'bles', ['ca', 'cables'], [['aran', 'wool']]],
  ] as const)('%s', async (_case, field, key, first, second, shown, saved) => {
    const { bridge, user } = setup(undefined, { ...hat, needles: ['4mm'] });
    await user.click(field());
    await user.keyboard(first);
    await wait(600);
    expect(field()).toHaveValue(shown[0]);
    await user.keyboard(second);
    expect(field()).toHaveValue(shown[1]);
    await wait(600);
    expect(field()).toHaveFocus();
    expect(field()).toHaveValue(shown[1]);
    expect(updates(bridge).map((p) => p[key])).toEqual(saved);
  });
});

describe('tags', () => {
  it.each([
    ['capitals are stored in lower case', 'Lace{Enter}', ['aran', 'lace'], ''],
    ['a comma adds the tag and never reaches the field', 'b,', ['aran', 'b'], ''],
    ['an existing tag is not added again', 'ARAN{Enter}', ['aran'], ''],
    ['a blank text adds nothing', '   {Enter}', ['aran'], '   '],
    ['Backspace on an empty field removes the last tag', '{Backspace}', [], ''],
  ])('%s', async (_case, keys, tags, left) => {
    const { bridge, user } = setup();
    await user.type(tagField(), keys);
    expect(tagField()).toHaveValue(left);
    await wait(500);
    await act(async () => {});
    const sent = updates(bridge).map((p) => p.tags);
    expect(sent).toEqual(tags.join() === 'aran' ? [] : [tags]);
  });

  it('offers the other projects\' tags that match, and takes one on press', async () => {
    const { bridge, user } = setup();
    await settle();
    expect(bridge.names()).toContain('list_all_tags');
    await user.click(tagField());
    const list = () => screen.queryByRole('listbox', { name: 'Tag suggestions' });
    // Already a tag: not offered.
    expect(within(list()!).getAllByRole('option').map((o) => o.textContent)).toEqual(['Socks', 'wool']);
    await user.type(tagField(), 'SOC');
    expect(within(list()!).getAllByRole('option').map((o) => o.textContent)).toEqual(['Socks']);
    await user.keyboard('{Escape}');
    expect(list()).toBeNull();
    await user.type(tagField(), 'k');
    fireEvent.mouseDown(within(list()!).getByRole('option', { name: 'Socks' }));
    expect(tagField()).toHaveValue('');
    expect(tagField()).toHaveFocus();
    expect(list()).toBeNull();
    // New tags join the suggestions in plain text order; the chosen "Socks" went in as "socks",
    // so the capitalised one is still offered.
    await user.type(tagField(), 'mohair{Enter}');
    await user.click(screen.getByRole('button', { name: 'Remove mohair' }));
    await user.click(tagField());
    expect(within(list()!).getAllByRole('option').map((o) => o.textContent)).toEqual(['Socks', 'mohair', 'wool']);
    fireEvent.mouseDown(screen.getByText('Status'));
    expect(list()).toBeNull();
    await wait(500);
    await settle();
    expect(updates(bridge)).toHaveLength(1);
    expect(updates(bridge)[0]!.tags).toEqual(['aran', 'socks']);
  });

  it('logs a failed tag list and still offers the tags added here', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user } = setup((bridge) => bridge.fail('list_all_tags', 'IO error: Permission denied (os error 13)'));
    await settle();
    expect(error).toHaveBeenCalledWith(expect.any(String), 'IO error: Permission denied (os error 13)');
    await user.type(tagField(), 'x{Enter}');
    await user.click(screen.getByRole('button', { name: 'Remove x' }));
    await user.click(tagField());
    expect(within(screen.getByRole('listbox')).getAllByRole('option').map((o) => o.textContent)).toEqual(['x']);
  });
});

describe('yarn and needles', () => {
  it('adds rows with Enter or the add button, focusing them, and removes them with Backspace or ×', async () => {
    const { bridge, user } = setup();
    const yarn = within(screen.getByRole('group', { name: 'Yarn' }));
    await user.click(yarn.getByLabelText('Yarn 1'));
    await user.keyboard('{Enter}');
    expect(yarn.getByLabelText('Yarn 2')).toHaveFocus();
    expect(yarn.getByLabelText('Yarn 2')).toHaveAttribute('placeholder', 'e.g. Malabrigo Rios, Teal Feather');
    await user.keyboard('Felted Tweed');
    await user.click(yarn.getByRole('button', { name: '+ Add yarn' }));
    expect(yarn.getByLabelText('Yarn 3')).toHaveFocus();
    await user.keyboard('{Backspace}');
    expect(yarn.queryByLabelText('Yarn 3')).toBeNull();
    await user.click(yarn.getAllByTitle('Remove')[0]!);
    const needles = within(screen.getByRole('group', { name: 'Needles / Hook' }));
    await user.click(needles.getByRole('button', { name: '+ Add needle / hook' }));
    expect(needles.getByLabelText('Needles / Hook 1')).toHaveAttribute('placeholder', 'e.g. 4mm circular, 5.0mm crochet');
    await wait(500);
    await settle();
    expect(updates(bridge)).toHaveLength(1);
    // The empty row left in place is saved as an empty text.
    expect(updates(bridge)[0]).toMatchObject({ yarn: ['Felted Tweed'], needles: [''] });
  });

  it('shows the next item in a row emptied and removed by Backspace', async () => {
    const { bridge, user } = setup(undefined, { ...hat, yarn: ['Rios', 'Tweed'] });
    await user.click(screen.getByLabelText('Yarn 1'));
    await user.keyboard('{End}{Backspace}{Backspace}{Backspace}{Backspace}{Backspace}');
    expect(screen.getByLabelText('Yarn 1')).toHaveValue('Tweed');
    expect(screen.queryByLabelText('Yarn 2')).toBeNull();
    await wait(500);
    expect(updates(bridge).map((p) => p.yarn)).toEqual([['Tweed']]);
  });
});

describe('timer switch and delete', () => {
  it('names the switch by what it will do', async () => {
    const { bridge, user } = setup();
    const toggle = screen.getByRole('switch', { name: 'Enable timer' });
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    await user.click(toggle);
    expect(screen.getByRole('switch', { name: 'Disable timer' })).toHaveAttribute('aria-checked', 'true');
    await wait(500);
    await settle();
    expect(updates(bridge).map((p) => p.timer_enabled)).toEqual([true]);
  });

  it('asks once more before deleting, and the confirmation ignores the press that showed it', async () => {
    const { bridge, user } = setup();
    await user.click(screen.getByRole('button', { name: 'Delete project' }));
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    await user.click(screen.getByRole('button', { name: 'Delete project' }));
    // The second click of a double-click lands on the confirmation that the first one showed.
    await user.click(screen.getByRole('button', { name: 'Confirm delete' }));
    await settle();
    expect(bridge.names()).not.toContain('delete_project');
    passConfirmDelay();
    await user.click(screen.getByRole('button', { name: 'Confirm delete' }));
    await settle();
    expect(bridge.argsOf('delete_project')).toEqual([{ projectId: 'p1-hat' }]);
    expect(useProjectStore.getState().activeProjectId).toBeNull();
  });

  it('gives each mounted editor its own field ids', () => {
    setup();
    render(<ProjectDetails />);
    const ids = [...document.querySelectorAll('input[id]')].map((input) => input.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const name of screen.getAllByLabelText('Project name')) expect(name).toHaveValue('Hat');
    expect(screen.getAllByLabelText('Tags')).toHaveLength(2);
  });
});
