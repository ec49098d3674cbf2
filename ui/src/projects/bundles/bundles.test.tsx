import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImportResult, ProjectSummary } from '../../api/types';
import { ProjectList } from '../ProjectList';
import { useProjectStore } from '../../stores/projectStore';
import { installFakeBridge, type FakeBridge } from '../../shell/testing/fakeBridge';
import { platform, resetPlatform } from '../../testing/fakePlatform';
import { resetPage } from '../../testing/resetStores';
import { ExportProjectButton } from './ExportProjectButton';
import { createFakeBundles, type BundleProject as FakeBundleProject } from './testing/fakeBundles';
import { formatTimestamp } from './formatTimestamp';

vi.mock('../../platform', () => import('../../testing/fakePlatform').then((m) => m.platformModule(false)));

beforeEach(resetPage);
afterEach(resetPlatform);

const ARCHIVE = '/home/kit/Downloads/bundle.zip';
const OLD = '2026-01-02T10:00:00.123456789+00:00';
const NEW = '2026-03-04T15:30:00.987654321+00:00';

type BundleProject = Pick<FakeBundleProject, 'id' | 'title'>;

const bundleBytes = [0x50, 0x4b, 0x05, 0x06];

// The user's projects on disk are older than the bundle's copies; a bundle of one project is a
// single-project bundle. The desktop's file dialog picks the archive; bytes sent are the archive.
function importModel(existing: string[], bundle: BundleProject[]) {
  const incoming = bundle.map((p) => ({ ...p, updated_at: NEW }));
  const file = incoming.length === 1 ? incoming[0]! : incoming;
  return createFakeBundles({
    onDisk: existing.map((id) => ({ id, title: `${bundle.find((p) => p.id === id)!.title} (mine)`, updated_at: OLD })),
    files: { [ARCHIVE]: file },
    picks: [ARCHIVE, ARCHIVE],
    sentBytes: { bytes: bundleBytes, file },
  });
}

function conflictsOf(projects: BundleProject[]) {
  return projects.map((p) => ({
    project_id: p.id,
    existing_title: `${p.title} (mine)`,
    existing_updated_at: OLD,
    incoming_title: p.title,
    incoming_updated_at: NEW,
  }));
}

const summaries = (ids: Iterable<string>): ProjectSummary[] =>
  [...ids].map((id) => ({ id, title: id, status: 'active', tags: [], updated_at: OLD }));

function setup(bridge: FakeBridge, onDisk: () => Iterable<string> = () => []) {
  bridge.on('list_projects', () => summaries(onDisk()));
  const user = userEvent.setup();
  render(<ProjectList onOpenSettings={() => {}} />);
  return user;
}

const conflictDialog = () => screen.getByRole('dialog', { name: 'Import conflict' });
// The list's button, found also while a modal dialog hides the page behind it.
const importButton = (name = 'Import') => screen.getByRole('button', { name, hidden: true });
const overwriteButton = () => within(conflictDialog()).getByRole('button', { name: /^Overwrite/ });

describe('formatTimestamp', () => {
  it.each([
    ['nine fractional digits and +00:00', OLD, new Date('2026-01-02T10:00:00.123Z').toLocaleString()],
    ['an offset other than UTC', '2026-01-02T12:00:00+02:00', new Date('2026-01-02T10:00:00Z').toLocaleString()],
    ['a JavaScript stamp', '2026-01-02T10:00:00.000Z', new Date('2026-01-02T10:00:00Z').toLocaleString()],
    ['no date at all', 'yesterday-ish', 'yesterday-ish'],
    ['an empty text', '', ''],
  ])('writes %s as the local date and time', (_case, text, shown) => {
    expect(formatTimestamp(text)).toBe(shown);
  });
});

describe('import on the desktop', () => {
  it('leaves everything as it was when the native file dialog is dismissed', async () => {
    const bridge = installFakeBridge().answer('import_project', null);
    const user = setup(bridge);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled());
    expect(bridge.argsOf('import_project')).toEqual([{ filePath: null, fileBytes: null, overwriteIds: [] }]);
    expect(bridge.names().filter((n) => n === 'list_projects')).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['a corrupt zip', 'ZIP error: invalid archive'],
    ['a file that is no bundle', 'Invalid bundle: no manifest.json'],
  ])('reads Importing… while the call runs, and shows the failure of %s by the button until the next import', async (_case, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail!: () => void;
    const bridge = installFakeBridge().on(
      'import_project',
      () => new Promise((_resolve, reject) => (fail = () => reject(text))),
    );
    const user = setup(bridge);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    expect(screen.getByRole('button', { name: 'Importing…' })).toBeDisabled();
    await act(async () => fail());
    expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled();
    expect(screen.getByRole('alert')).toHaveTextContent(`Import failed: ${text}`);
    expect(screen.queryByRole('dialog')).toBeNull();

    // The next import starts without it; a dismissed file dialog is no failure.
    bridge.answer('import_project', null);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await waitFor(() => expect(bridge.argsOf('import_project')).toHaveLength(2));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  // One import asks about each project once: what the user left unticked, what the re-call
  // overwrote and what the first call wrote are not offered again.
  it.each([
    ['two existing projects', [], ''],
    ['two existing projects and a new one', [{ id: 'p-mitt', title: 'Mitt' }], '1 project imported. '],
  ])('overwrites the ticked one of %s and keeps the other without asking again', async (_case, fresh, subtitle) => {
    const model = importModel(['p-hat', 'p-sock'], [{ id: 'p-hat', title: 'Hat' }, { id: 'p-sock', title: 'Sock' }, ...fresh]);
    const bridge = installFakeBridge(model.handlers);
    const user = setup(bridge, model.projectIds);
    await user.click(screen.getByRole('button', { name: 'Import' }));

    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(dialog).toHaveTextContent(`Import conflict${subtitle}Choose which existing projects to overwrite.`);
    expect(importButton('Importing…')).toBeDisabled();
    const rows = within(dialog).getAllByRole('checkbox').slice(1);
    expect(rows.map((r) => r.closest('label')!.textContent)).toEqual([
      `HatExisting: ${formatTimestamp(OLD)}Incoming: ${formatTimestamp(NEW)}`,
      `SockExisting: ${formatTimestamp(OLD)}Incoming: ${formatTimestamp(NEW)}`,
    ]);
    expect(rows.every((r) => (r as HTMLInputElement).checked)).toBe(true);
    expect(within(dialog).getByLabelText('Deselect all')).toHaveAttribute('id', 'select-all');
    expect(overwriteButton()).toHaveTextContent('Overwrite (2)');

    // Escape and a click outside do nothing.
    await user.keyboard('{Escape}');
    await user.click(dialog.parentElement!);
    expect(conflictDialog()).toBe(dialog);

    await user.click(within(dialog).getByText('Sock'));
    expect(within(dialog).getByLabelText('Select all')).not.toBeChecked();
    bridge.clearCalls();
    await user.click(overwriteButton());

    // The re-call names the archive and the chosen id, then the import ends and the list refreshes.
    await waitFor(() => expect(bridge.names()).toEqual(['import_project', 'list_projects']));
    expect(bridge.argsOf('import_project')).toEqual([{ filePath: ARCHIVE, fileBytes: null, overwriteIds: ['p-hat'] }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled());
    expect(model.project('p-hat')!.title).toBe('Hat');
    expect(model.project('p-sock')!.title).toBe('Sock (mine)');
    expect(useProjectStore.getState().projects.map((p) => p.id).sort()).toEqual(['p-hat', 'p-sock', ...fresh.map((p) => p.id)].sort());
  });

  it('says when a stored copy can\'t be read, and overwrites it like any other', async () => {
    // Scarf's project.json on disk is empty or broken: nothing of it could be read.
    const model = createFakeBundles({
      onDisk: [
        { id: 'p-hat', title: 'Hat (mine)', updated_at: OLD },
        { id: 'p-scarf', title: '', updated_at: '' },
      ],
      files: { [ARCHIVE]: [{ id: 'p-hat', title: 'Hat', updated_at: NEW }, { id: 'p-scarf', title: 'Scarf', updated_at: NEW }] },
      picks: [ARCHIVE],
    });
    const bridge = installFakeBridge(model.handlers);
    const user = setup(bridge, model.projectIds);
    await user.click(importButton());
    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    const rows = within(dialog).getAllByRole('checkbox').slice(1);
    expect(rows.map((r) => r.closest('label')!.textContent)).toEqual([
      `HatExisting: ${formatTimestamp(OLD)}Incoming: ${formatTimestamp(NEW)}`,
      `ScarfExisting: can't be readIncoming: ${formatTimestamp(NEW)}`,
    ]);
    await user.click(within(dialog).getByText('Hat'));
    await user.click(overwriteButton());
    await waitFor(() => expect(importButton()).toBeEnabled());
    expect(bridge.argsOf('import_project')[1]).toEqual({ filePath: ARCHIVE, fileBytes: null, overwriteIds: ['p-scarf'] });
    expect(model.project('p-scarf')).toEqual({ id: 'p-scarf', title: 'Scarf', updated_at: NEW });
    expect(model.project('p-hat')!.title).toBe('Hat (mine)');
  });

  it('asks again only about a conflict that no earlier call of the import reported', async () => {
    const [hat, sock, mitt] = [{ id: 'p-hat', title: 'Hat' }, { id: 'p-sock', title: 'Sock' }, { id: 'p-mitt', title: 'Mitt' }];
    // Mitt appeared on disk between the two calls, say from a sync.
    const answers: ImportResult[] = [
      { type: 'conflict', file_path: ARCHIVE, imported: [], conflicts: conflictsOf([hat, sock]) },
      { type: 'conflict', file_path: ARCHIVE, imported: ['p-hat'], conflicts: conflictsOf([hat, sock, mitt]) },
    ];
    const bridge = installFakeBridge().on('import_project', () => answers.shift()!);
    const user = setup(bridge);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Import conflict' })).getByText('Sock'));
    await user.click(overwriteButton());

    await waitFor(() => expect(bridge.argsOf('import_project')).toHaveLength(2));
    const again = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(again).toHaveTextContent('1 project imported. Choose which');
    const rows = within(again).getAllByRole('checkbox').slice(1);
    expect(rows.map((r) => r.closest('label')!.textContent!.slice(0, 4))).toEqual(['Mitt']);
    expect(rows.every((r) => (r as HTMLInputElement).checked)).toBe(true);

    await user.click(within(again).getByRole('button', { name: 'Keep all existing' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.argsOf('import_project')).toHaveLength(2);
  });

  it('takes the focus when the conflict dialog opens and keeps it among its ticks and buttons until it closes', async () => {
    const model = importModel(['p-hat', 'p-sock'], [{ id: 'p-hat', title: 'Hat' }, { id: 'p-sock', title: 'Sock' }]);
    const bridge = installFakeBridge(model.handlers);
    const user = setup(bridge, model.projectIds);
    await user.click(importButton());
    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    const [selectAll, hat, sock] = within(dialog).getAllByRole('checkbox');
    const keep = within(dialog).getByRole('button', { name: 'Keep all existing' });
    await waitFor(() => expect(selectAll).toHaveFocus());

    const forward: Element[] = [];
    for (let i = 0; i < 6; i += 1) {
      await user.tab();
      forward.push(document.activeElement!);
    }
    expect(forward).toEqual([hat, sock, keep, overwriteButton(), selectAll, hat]);
    const back: Element[] = [];
    for (let i = 0; i < 3; i += 1) {
      await user.tab({ shift: true });
      back.push(document.activeElement!);
    }
    expect(back).toEqual([selectAll, overwriteButton(), keep]);

    // Enter and Escape at a tick start nothing and leave the dialog where it is.
    selectAll!.focus();
    await user.keyboard('{Enter}{Escape}');
    expect(conflictDialog()).toBe(dialog);
    expect(bridge.argsOf('import_project')).toHaveLength(1);

    await user.click(keep);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(importButton()).toBeEnabled());
  });

  it('keeps "Import" disabled from the first call until the import ends, the dialog included, and starts the next one afresh', async () => {
    const [bundleA, bundleB] = ['/home/kit/a.zip', '/home/kit/b.zip'];
    const NEWER = '2026-05-06T08:00:00.000000000+00:00';
    const model = createFakeBundles({
      onDisk: [{ id: 'p-hat', title: 'Hat (mine)', updated_at: OLD }],
      files: {
        [bundleA]: [
          { id: 'p-hat', title: 'Hat', updated_at: NEW },
          { id: 'p-mitt', title: 'Mitt', updated_at: NEW },
        ],
        [bundleB]: [{ id: 'p-mitt', title: 'Mitt, second try', updated_at: NEWER }],
      },
      picks: [bundleA, bundleB],
    });
    let answer!: () => void;
    const bridge = installFakeBridge(model.handlers).on('import_project', async (args) => {
      await new Promise<void>((resolve) => (answer = resolve));
      return model.handlers.import_project!(args);
    });
    const user = setup(bridge, model.projectIds);
    await user.click(importButton());
    expect(importButton('Importing…')).toBeDisabled();
    await act(async () => answer());
    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(dialog).toHaveTextContent('1 project imported. ');

    // While the dialog is open the button stays disabled, and a press on it starts nothing.
    expect(importButton('Importing…')).toBeDisabled();
    fireEvent.click(importButton('Importing…'));
    expect(bridge.argsOf('import_project')).toHaveLength(1);

    await user.click(overwriteButton());
    expect(importButton('Importing…')).toBeDisabled();
    await act(async () => answer());
    await waitFor(() => expect(importButton()).toBeEnabled());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(model.project('p-hat')!.title).toBe('Hat');

    // The next import asks about the Mitt that the first one wrote.
    await user.click(importButton());
    await act(async () => answer());
    const next = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(within(next).getAllByRole('checkbox').slice(1).map((r) => r.closest('label')!.textContent!.split('Existing')[0])).toEqual([
      'Mitt, second try',
    ]);
    expect(bridge.argsOf('import_project')).toEqual([
      { filePath: null, fileBytes: null, overwriteIds: [] },
      { filePath: bundleA, fileBytes: null, overwriteIds: ['p-hat'] },
      { filePath: null, fileBytes: null, overwriteIds: [] },
    ]);
  });

  it('refreshes the list when a re-call fails, so the projects the first call wrote are shown', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const model = importModel(['p-hat'], [{ id: 'p-hat', title: 'Hat' }, { id: 'p-mitt', title: 'Mitt' }]);
    let calls = 0;
    const bridge = installFakeBridge(model.handlers).on('import_project', (args) => {
      calls += 1;
      if (calls === 2) throw 'IO error: Read-only file system (os error 30)';
      return model.handlers.import_project!(args);
    });
    const user = setup(bridge, model.projectIds);
    await waitFor(() => expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(['p-hat']));
    await user.click(importButton());
    await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(model.projectIds()).toEqual(['p-hat', 'p-mitt']);

    bridge.clearCalls();
    await user.click(overwriteButton());
    await waitFor(() => expect(bridge.names()).toEqual(['import_project', 'list_projects']));
    await waitFor(() => expect(importButton()).toBeEnabled());
    expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(['p-hat', 'p-mitt']);
    expect(screen.getByRole('alert')).toHaveTextContent('Import failed: IO error: Read-only file system (os error 30)');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('overwrites a single existing project and refreshes the list', async () => {
    const model = importModel(['p-hat'], [{ id: 'p-hat', title: 'Hat' }]);
    const bridge = installFakeBridge(model.handlers);
    const user = setup(bridge, model.projectIds);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(dialog).toHaveTextContent(/^Import conflictChoose which/);
    bridge.clearCalls();
    await user.click(overwriteButton());
    await waitFor(() => expect(bridge.names()).toEqual(['import_project', 'list_projects']));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(['p-hat']);
  });

  it('switches the selection with select-all and disables the overwrite button with nothing selected', async () => {
    const bridge = installFakeBridge().answer('import_project', {
      type: 'conflict',
      file_path: ARCHIVE,
      imported: ['a', 'b', 'c'],
      conflicts: conflictsOf([{ id: 'p-hat', title: 'Hat' }, { id: 'p-sock', title: 'Sock' }]),
    });
    const user = setup(bridge);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    const dialog = await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(dialog).toHaveTextContent('3 projects imported. ');
    await user.click(within(dialog).getByLabelText('Deselect all'));
    expect(overwriteButton()).toBeDisabled();
    expect(overwriteButton().textContent).toBe('Overwrite ');
    expect(within(dialog).getAllByRole('checkbox').some((b) => (b as HTMLInputElement).checked)).toBe(false);
    await user.click(within(dialog).getByText('Hat'));
    expect(overwriteButton()).toHaveTextContent('Overwrite (1)');
    await user.click(within(dialog).getByLabelText('Select all'));
    expect(overwriteButton()).toHaveTextContent('Overwrite (2)');
    expect(within(dialog).getByLabelText('Deselect all')).toBeChecked();
  });
});

describe('import on Android', () => {
  function android(bridge: FakeBridge, picks: (string | null)[]) {
    platform.android = true;
    bridge
      .on('shell:dialog|open', () => picks.shift() ?? null)
      .on('shell:fs|read_file', () => bundleBytes);
  }

  it('asks the shell for a file each time, sends its bytes, and keeps them only across a conflict', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const model = importModel(['p-hat'], [{ id: 'p-hat', title: 'Hat' }]);
    let failNext = false;
    const bridge = installFakeBridge().on('import_project', (args) => {
      if (failNext) throw 'IO error: Read-only file system (os error 30)';
      return model.handlers.import_project!(args);
    });
    android(bridge, [null, '/storage/a.zip', '/storage/b.zip']);
    const user = setup(bridge, model.projectIds);

    // Dismissed: the flow ends without a command.
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Import' })).toBeEnabled());
    expect(bridge.argsOf('shell:dialog|open')).toEqual([
      { directory: false, multiple: false, filters: [{ name: 'ZIP Archive', extensions: ['zip'] }] },
    ]);
    expect(bridge.names()).not.toContain('import_project');

    // Picked: the bytes go with the call; the conflict keeps them for the re-call, sent without a path.
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(bridge.argsOf('shell:fs|read_file')).toEqual([{ path: '/storage/a.zip' }]);
    failNext = true;
    await user.click(overwriteButton());
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(bridge.argsOf('import_project')).toEqual([
      { filePath: null, fileBytes: bundleBytes, overwriteIds: [] },
      { filePath: null, fileBytes: bundleBytes, overwriteIds: ['p-hat'] },
    ]);
    expect(bridge.argsOf('shell:dialog|open')).toHaveLength(2);

    // The failure forgot the bytes: the next import asks again.
    failNext = false;
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(bridge.argsOf('shell:dialog|open')).toHaveLength(3);
    expect(bridge.argsOf('shell:fs|read_file')).toEqual([{ path: '/storage/a.zip' }, { path: '/storage/b.zip' }]);
  });

  it('forgets the bytes when the user keeps all existing projects', async () => {
    const model = importModel(['p-hat'], [{ id: 'p-hat', title: 'Hat' }]);
    const bridge = installFakeBridge(model.handlers);
    android(bridge, ['/storage/a.zip', '/storage/b.zip']);
    const user = setup(bridge, model.projectIds);
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await user.click(within(await screen.findByRole('dialog', { name: 'Import conflict' })).getByRole('button', { name: 'Keep all existing' }));
    await user.click(screen.getByRole('button', { name: 'Import' }));
    await screen.findByRole('dialog', { name: 'Import conflict' });
    expect(bridge.argsOf('shell:dialog|open')).toHaveLength(2);
  });
});

describe('export', () => {
  it.each([
    ['success', async () => '/home/kit/all-projects.zip', 'Saved to: /home/kit/all-projects.zip'],
    ['a dismissed save dialog', () => Promise.reject('Cancelled'), 'Export failed: Cancelled'],
  ])('of all projects tells the outcome in an alert box (%s)', async (_case, outcome, text) => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    let release!: () => void;
    const bridge = installFakeBridge().on('export_all_projects', async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return outcome();
    });
    const user = setup(bridge);
    await user.click(screen.getByRole('button', { name: 'Export All' }));
    expect(screen.getByRole('button', { name: 'Exporting…' })).toBeDisabled();
    await act(async () => release());
    await waitFor(() => expect(alert).toHaveBeenCalledWith(text));
    expect(alert).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Export All' })).toBeEnabled();
    expect(bridge.argsOf('export_all_projects')).toEqual([{}]);
  });

  it('of one project shows the outcome under its button until the next export', async () => {
    const answers: Array<() => Promise<string>> = [
      () => Promise.resolve('/home/kit/Hat.zip'),
      () => Promise.reject('Cancelled'),
    ];
    let release!: () => void;
    const bridge = installFakeBridge().on('export_project', async () => {
      await new Promise<void>((resolve) => (release = resolve));
      return answers.shift()!();
    });
    const user = userEvent.setup();
    render(<ExportProjectButton projectId="p-hat" />);
    await user.click(screen.getByRole('button', { name: 'Export project' }));
    expect(screen.getByRole('button', { name: 'Exporting…' })).toBeDisabled();
    await act(async () => release());
    expect(await screen.findByText('Saved to: /home/kit/Hat.zip')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Export project' }));
    // The old message goes as the new export starts.
    expect(screen.queryByText(/Saved to/)).toBeNull();
    await act(async () => release());
    expect(await screen.findByText('Export failed: Cancelled')).toBeInTheDocument();
    expect(bridge.argsOf('export_project')).toEqual([{ projectId: 'p-hat' }, { projectId: 'p-hat' }]);
  });
});
