import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PatternMeta, Project } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { makeProject } from '../testing/fakeNative';
import { platform, resetPlatform } from '../testing/fakePlatform';
import { passConfirmDelay } from '../testing/confirmDelay';
import { resetPage } from '../testing/resetStores';
import { useProjectStore } from '../stores/projectStore';
import { useSaveNoticeStore } from '../stores/saveNoticeStore';
import { createFakePatterns } from './testing/fakePatterns';
import { PatternList } from './PatternList';
import { patternScrollPosition, usePatternStore } from './patternStore';
import { patternMeta } from './testing/viewerSupport';

vi.mock('../platform', () => import('../testing/fakePlatform').then((m) => m.platformModule(true)));

const a = patternMeta({ id: 'a', title: 'Alpha' });
const b = patternMeta({ id: 'b', title: 'Beta' });
const other = patternMeta({ id: 'o', title: 'Other project' });
const imported = patternMeta({ id: 'new', title: 'Chart', file_type: 'image', page_count: null });

let bridge: FakeBridge;

beforeEach(() => {
  resetPage();
  resetPlatform();
  bridge = installFakeBridge().answer('update_project', null).answer('delete_pattern', null).answer('import_pattern', imported);
});

function renderList(pattern_ids = ['a', 'b']) {
  const project = makeProject({ id: 'p1', title: 'Sweater', pattern_ids });
  useProjectStore.setState({ activeProjectId: project.id, project });
  render(<PatternList project={project} />);
  return { project };
}

const storedProject = () => useProjectStore.getState().project;

function rowTitles(): string[] {
  return screen.queryAllByRole('listitem').map((row) => row.querySelector('button')!.textContent!);
}

async function openImport(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: '+ Import Pattern' }));
  return screen.getByRole('dialog', { name: 'Import Pattern' });
}

describe('PatternList', () => {
  it('lists the project\'s patterns in store order and marks the one on screen', () => {
    usePatternStore.setState({ patterns: [b, other, a], activePatternId: 'a' });
    renderList();
    expect(screen.getByRole('heading', { name: 'Patterns' })).toBeInTheDocument();
    expect(rowTitles()).toEqual(['Beta', 'Alpha']);
    const active = screen.getAllByRole('listitem')[1]!;
    expect(active).toHaveAttribute('aria-current', 'true');
    expect(active).toHaveStyle({ background: 'var(--color-primary)' });
    expect(screen.getAllByRole('listitem')[0]).not.toHaveAttribute('aria-current');
  });

  it('says so when the project has no patterns', () => {
    usePatternStore.setState({ patterns: [other] });
    renderList([]);
    expect(screen.getByText('No patterns yet')).toBeInTheDocument();
    expect(screen.queryAllByRole('listitem')).toEqual([]);
  });

  it('opens a chosen pattern at its start, also the one already on screen', async () => {
    const user = userEvent.setup();
    for (const id of ['b', 'a']) {
      usePatternStore.setState({ patterns: [a, b], activePatternId: 'a', currentPage: 4, patternZoom: 2 });
      patternScrollPosition.x = 0.5;
      renderList();
      await user.click(screen.getByRole('button', { name: id === 'a' ? 'Alpha' : 'Beta' }));
      const { activePatternId, currentPage, patternZoom } = usePatternStore.getState();
      expect({ activePatternId, currentPage, patternZoom, scroll: { ...patternScrollPosition } }).toEqual({
        activePatternId: id,
        currentPage: 0,
        patternZoom: 0,
        scroll: { x: 0, y: 0 },
      });
      cleanup();
    }
  });
});

describe('PatternList import', () => {
  it('imports under the trimmed title, attaches the pattern and opens it', async () => {
    const user = userEvent.setup();
    usePatternStore.setState({ patterns: [a, b], activePatternId: 'a', currentPage: 3 });
    const { project } = renderList();
    const dialog = await openImport(user);
    const field = within(dialog).getByLabelText('Title');
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute('placeholder', 'e.g. Cabled Sweater Chart');
    expect(within(dialog).getByText("After clicking Import, you'll choose a PDF or image file.")).toBeInTheDocument();
    await user.type(field, '  Chart  {Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const updated = { ...project, pattern_ids: ['a', 'b', 'new'] };
    expect(bridge.calls).toEqual([
      { cmd: 'import_pattern', args: { title: 'Chart' } },
      { cmd: 'update_project', args: { project: updated } },
    ]);
    expect(storedProject()).toEqual(updated);
    expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(['a', 'b', 'new']);
    expect(usePatternStore.getState().activePatternId).toBe('new');
    expect(usePatternStore.getState().currentPage).toBe(0);
    // The title is cleared for the next import.
    expect(within(await openImport(user)).getByLabelText('Title')).toHaveValue('');
  });

  it.each([
    ['another project', 'p2'],
    ['the project list', null],
  ])('attaches an import that finishes with %s on screen to the project it was started in', async (_case, next) => {
    const user = userEvent.setup();
    // Stored after the page read its copy: the viewing position saved on the way out.
    const stored = makeProject({ id: 'p1', title: 'Sweater', pattern_ids: ['a', 'b'], last_open_pattern_id: 'b', last_open_page: 3, last_open_zoom: 1.5 });
    const hat = makeProject({ id: 'p2', title: 'Hat', pattern_ids: ['h'] });
    let finish: (meta: PatternMeta) => void = () => {};
    bridge
      .on('get_project', (args) => (args.projectId === stored.id ? stored : hat))
      .on('import_pattern', () => new Promise<PatternMeta>((resolve) => (finish = resolve)));
    usePatternStore.setState({ patterns: [a, b], activePatternId: 'a' });
    const { project } = renderList();
    await user.type(within(await openImport(user)).getByLabelText('Title'), 'Chart{Enter}');
    await waitFor(() => expect(bridge.names()).toEqual(['import_pattern']));

    act(() => useProjectStore.getState().setActiveProject(next));
    if (next !== null) act(() => useProjectStore.setState({ project: hat }));
    // Whatever the pattern view shows by then is another visit's.
    usePatternStore.setState({ patterns: [other], activePatternId: 'o' });
    finish(imported);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    expect(project.last_open_page).toBeNull();
    // Read and written back whole, its stored viewing position with it.
    expect(bridge.calls.slice(1)).toEqual([
      { cmd: 'get_project', args: { projectId: 'p1' } },
      { cmd: 'update_project', args: { project: { ...stored, pattern_ids: ['a', 'b', 'new'] } } },
    ]);
    // What is on screen stays as it is.
    expect(storedProject()).toEqual(next === null ? null : hat);
    expect(usePatternStore.getState()).toMatchObject({ patterns: [other], activePatternId: 'o' });
  });

  it('does nothing for a title of spaces only', async () => {
    const user = userEvent.setup();
    renderList();
    const dialog = await openImport(user);
    const importButton = within(dialog).getByRole('button', { name: 'Import' });
    expect(importButton).toBeDisabled();
    await user.type(within(dialog).getByLabelText('Title'), '   {Enter}');
    expect(importButton).toBeDisabled();
    expect(bridge.names()).toEqual([]);
  });

  it('shows a failure in the dialog and keeps it open with title and error until the next submit', async () => {
    const user = userEvent.setup();
    const cases: { fail: 'import_pattern' | 'update_project'; text: string; sent: string[] }[] = [
      { fail: 'import_pattern', text: 'Not found: No file selected', sent: ['import_pattern'] },
      { fail: 'update_project', text: 'IO error: disk full', sent: ['import_pattern', 'update_project'] },
    ];
    for (const { fail, text, sent } of cases) {
      bridge.answer('import_pattern', imported).answer('update_project', null).fail(fail, text).clearCalls();
      usePatternStore.setState({ patterns: [a, b] });
      const { project } = renderList();
      let dialog = await openImport(user);
      await user.type(within(dialog).getByLabelText('Title'), 'Chart');
      await user.click(within(dialog).getByRole('button', { name: 'Import' }));
      expect(await within(dialog).findByText(text)).toHaveStyle({ color: 'var(--color-danger)' });
      expect(within(dialog).getByRole('button', { name: 'Import' })).toBeEnabled();
      expect(bridge.names()).toEqual(sent);
      expect(storedProject()).toEqual(project);
      expect(usePatternStore.getState().patterns).toEqual([a, b]);
      // Shown here, so the window's "Not saved" notice keeps out of it.
      expect(useSaveNoticeStore.getState().text).toBeNull();

      await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
      expect(screen.queryByRole('dialog')).toBeNull();
      dialog = await openImport(user);
      expect(within(dialog).getByLabelText('Title')).toHaveValue('Chart');
      expect(within(dialog).getByText(text)).toBeInTheDocument();
      cleanup();
    }
  });

  it('reads "Importing…" and refuses a second submit while busy', async () => {
    const user = userEvent.setup();
    let answer: (meta: PatternMeta) => void = () => {};
    bridge.on('import_pattern', () => new Promise((resolve) => (answer = resolve)));
    renderList();
    const dialog = await openImport(user);
    await user.type(within(dialog).getByLabelText('Title'), 'Chart{Enter}');
    const busy = await within(dialog).findByRole('button', { name: 'Importing…' });
    expect(busy).toBeDisabled();
    await user.type(within(dialog).getByLabelText('Title'), '{Enter}');
    expect(bridge.names()).toEqual(['import_pattern']);
    answer(imported);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('on Android picks and reads the file through the shell and sends its bytes', async () => {
    const user = userEvent.setup();
    platform.android = true;
    const library = createFakePatterns();
    bridge
      .answer('shell:dialog|open', '/storage/emulated/0/Download/cable chart.pdf')
      .answer('shell:fs|read_file', [37, 80, 68, 70])
      .on('import_pattern_data', library.handlers.import_pattern_data!);
    renderList();
    const dialog = await openImport(user);
    await user.type(within(dialog).getByLabelText('Title'), ' Chart {Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls.slice(0, 3)).toEqual([
      {
        cmd: 'shell:dialog|open',
        args: { directory: false, multiple: false, filters: [{ name: 'Pattern', extensions: ['pdf', 'png', 'jpg', 'jpeg'] }] },
      },
      { cmd: 'shell:fs|read_file', args: { path: '/storage/emulated/0/Download/cable chart.pdf' } },
      { cmd: 'import_pattern_data', args: { title: 'Chart', filename: 'cable chart.pdf', data: [37, 80, 68, 70] } },
    ]);
    const [stored] = (await library.handlers.list_patterns!({})) as PatternMeta[];
    expect(stored).toMatchObject({ title: 'Chart', filename: 'cable chart.pdf', file_type: 'pdf', page_count: null });
    expect((bridge.argsOf('update_project')[0]!.project as Project).pattern_ids).toEqual(['a', 'b', stored!.id]);
    expect(bridge.names()).not.toContain('import_pattern');
  });

  it('on Android leaves the dialog open, idle and without error when no file is chosen', async () => {
    const user = userEvent.setup();
    platform.android = true;
    bridge.answer('shell:dialog|open', null);
    renderList();
    const dialog = await openImport(user);
    await user.type(within(dialog).getByLabelText('Title'), 'Chart{Enter}');
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Import' })).toBeEnabled());
    expect(screen.getByRole('dialog', { name: 'Import Pattern' })).toBeInTheDocument();
    expect(bridge.names()).toEqual(['shell:dialog|open']);
    expect(dialog.querySelector('p[style*="danger"]')).toBeNull();
  });
});

describe('PatternList delete', () => {
  async function remove(user: ReturnType<typeof userEvent.setup>, title: string, confirm: 'Delete' | 'Cancel') {
    await user.click(screen.getByRole('button', { name: `Remove pattern ${title}` }));
    const dialog = screen.getByRole('dialog', { name: 'Delete pattern?' });
    expect(
      within(dialog).getByText(`"${title}" will be permanently removed from this project and deleted from disk.`),
    ).toBeInTheDocument();
    passConfirmDelay();
    await user.click(within(dialog).getByRole('button', { name: confirm }));
    expect(screen.queryByRole('dialog')).toBeNull();
  }

  it('deletes, detaches and opens the next pattern when the one on screen goes', async () => {
    const user = userEvent.setup();
    const cases: { ids: string[]; active: string; remove: string; title: string; next: string | null }[] = [
      { ids: ['a', 'b'], active: 'a', remove: 'a', title: 'Alpha', next: 'b' },
      { ids: ['a', 'b'], active: 'a', remove: 'b', title: 'Beta', next: 'a' },
      { ids: ['a'], active: 'a', remove: 'a', title: 'Alpha', next: null },
    ];
    for (const { ids, active, remove: id, title, next } of cases) {
      bridge.clearCalls();
      usePatternStore.setState({ patterns: [a, b].filter((p) => ids.includes(p.id)), activePatternId: active, currentPage: 2 });
      const { project } = renderList(ids);
      await remove(user, title, 'Delete');
      const updated = { ...project, pattern_ids: ids.filter((x) => x !== id) };
      await waitFor(() => expect(storedProject()).toEqual(updated));
      expect(bridge.calls).toEqual([
        { cmd: 'delete_pattern', args: { patternId: id } },
        { cmd: 'update_project', args: { project: updated } },
      ]);
      expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(ids.filter((x) => x !== id));
      expect(usePatternStore.getState().activePatternId).toBe(next);
      // The pattern still on screen keeps its page; a newly opened one starts at 0.
      expect(usePatternStore.getState().currentPage).toBe(next === active ? 2 : 0);
      cleanup();
    }
  });

  it('changes nothing on cancel or when the deletion fails', async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    usePatternStore.setState({ patterns: [a, b], activePatternId: 'a' });
    const { project } = renderList();
    await remove(user, 'Alpha', 'Cancel');
    expect(bridge.names()).toEqual([]);
    // A press straight after the question appears (a double-click on ×) is no answer.
    await user.click(screen.getByRole('button', { name: 'Remove pattern Alpha' }));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    expect(screen.getByRole('dialog', { name: 'Delete pattern?' })).toBeInTheDocument();
    expect(bridge.names()).toEqual([]);
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Cancel' }));

    bridge.fail('delete_pattern', 'IO error: permission denied');
    await remove(user, 'Alpha', 'Delete');
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(String(error.mock.calls[0])).toContain('IO error: permission denied');
    expect(useSaveNoticeStore.getState().text).toBe('IO error: permission denied');
    expect(bridge.names()).toEqual(['delete_pattern']);
    expect(storedProject()).toEqual(project);
    expect(rowTitles()).toEqual(['Alpha', 'Beta']);
    expect(usePatternStore.getState().activePatternId).toBe('a');
  });
});
