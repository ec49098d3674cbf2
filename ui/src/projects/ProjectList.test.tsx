import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProjectSummary } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { createFakeNative, makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { ProjectList } from './ProjectList';
import { useProjectStore } from '../stores/projectStore';

beforeEach(resetPage);

const summary = (id: string, status: ProjectSummary['status'], tags: string[] = [], updated = '2026-01-01T00:00:00+00:00'): ProjectSummary => ({
  id,
  title: id.toUpperCase(),
  status,
  tags,
  updated_at: updated,
});

function sectionTitles(label: string): string[] {
  const section = screen.getByRole('region', { name: label });
  return within(section)
    .getAllByRole('button')
    .map((card) => card.querySelector('span')!.textContent!);
}

describe('ProjectList', () => {
  it('shows the empty state without any section', async () => {
    const bridge = installFakeBridge().answer('list_projects', []);
    render(<ProjectList onOpenSettings={() => {}} />);
    expect(screen.getByText('🧶')).toBeInTheDocument();
    expect(screen.getByText('No projects yet')).toBeInTheDocument();
    expect(screen.getByText('Create your first project to get started.')).toBeInTheDocument();
    await waitFor(() => expect(bridge.names()).toEqual(['list_projects']));
    expect(screen.queryByRole('region')).toBeNull();
  });

  it('groups by status in section order, keeping the list order inside each section', async () => {
    const list = [
      summary('c1', 'complete'),
      summary('a2', 'active', ['wool', 'aran']),
      summary('h1', 'hibernating'),
      summary('a1', 'active'),
      summary('c2', 'complete'),
    ];
    installFakeBridge().answer('list_projects', list);
    render(<ProjectList onOpenSettings={() => {}} />);
    await screen.findByRole('region', { name: 'Active' });
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(['Active', 'Hibernating', 'Complete']);
    expect(sectionTitles('Active')).toEqual(['A2', 'A1']);
    expect(sectionTitles('Hibernating')).toEqual(['H1']);
    expect(sectionTitles('Complete')).toEqual(['C1', 'C2']);
    // Tags in stored order, not sorted; no chip row without tags.
    const a2 = screen.getByRole('button', { name: /A2/ });
    expect([...a2.querySelectorAll('div:last-child > span')].map((s) => s.textContent)).toEqual(['wool', 'aran']);
    expect(screen.getByRole('button', { name: /A1/ }).children).toHaveLength(1);
    // Badge colours come from the theme.
    expect(within(a2).getByText('Active')).toHaveClass('text-success', 'bg-success/20', 'border-success/30');
    expect(within(screen.getByRole('button', { name: /H1/ })).getByText('Hibernating')).toHaveClass('bg-warning/20');
  });

  it('shows only the sections that have projects', async () => {
    installFakeBridge().answer('list_projects', [summary('c1', 'complete')]);
    render(<ProjectList onOpenSettings={() => {}} />);
    await screen.findByRole('region', { name: 'Complete' });
    expect(screen.getAllByRole('region')).toHaveLength(1);
  });

  it('keeps what it showed when the list cannot be fetched', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    useProjectStore.setState({ projects: [summary('a1', 'active')] });
    installFakeBridge().fail('list_projects', 'Workspace not configured');
    render(<ProjectList onOpenSettings={() => {}} />);
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(screen.getByRole('button', { name: /A1/ })).toBeInTheDocument();
  });

  it('opens a project with a click and the settings with the gear', async () => {
    const user = userEvent.setup();
    const onOpenSettings = vi.fn();
    installFakeBridge().answer('list_projects', [summary('a1', 'active')]);
    useProjectStore.setState({ activeTab: 'notes' });
    render(<ProjectList onOpenSettings={onOpenSettings} />);
    await user.click(await screen.findByRole('button', { name: /A1/ }));
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: 'a1', activeTab: 'pattern' });
    const gear = screen.getByRole('button', { name: 'Open settings' });
    expect(gear).toHaveAttribute('title', 'Settings');
    await user.click(gear);
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
  });
});

describe('NewProjectDialog', () => {
  async function openDialog() {
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: '+ New Project' }));
    const dialog = await screen.findByRole('dialog', { name: 'New Project' });
    return { user, dialog, field: within(dialog).getByLabelText('Project name') };
  }

  it('creates the project from the trimmed name, refreshes the list and opens it', async () => {
    const native = createFakeNative({ path: '/ws', projects: [makeProject({ id: 'aaaa0000-hat', title: 'Hat' })] });
    const bridge = installFakeBridge(native.handlers);
    render(<ProjectList onOpenSettings={() => {}} />);
    const { user, dialog, field } = await openDialog();
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute('id', 'proj-title');
    expect(field).toHaveAttribute('placeholder', 'e.g. Cabled Autumn Sweater');
    await user.type(field, '  Cabled Autumn Sweater  {Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.argsOf('create_project')).toEqual([{ title: 'Cabled Autumn Sweater' }]);
    const created = native.projects().find((p) => p.title === 'Cabled Autumn Sweater')!;
    expect(created.id).toMatch(/^[0-9a-f]{8}-cabled-autumn-sweater$/);
    expect(bridge.names().slice(-2)).toEqual(['create_project', 'list_projects']);
    expect(useProjectStore.getState().projects.map((p) => p.id)).toContain(created.id);
    expect(useProjectStore.getState().activeProjectId).toBe(created.id);
    expect(dialog).not.toBeInTheDocument();
    // Reopened after a success, the field is empty.
    const again = await openDialog();
    expect(again.field).toHaveValue('');
  });

  it('leaves Create disabled and Enter without effect for a blank name', async () => {
    const bridge = installFakeBridge().answer('list_projects', []);
    render(<ProjectList onOpenSettings={() => {}} />);
    const { user, dialog, field } = await openDialog();
    await user.type(field, '   {Enter}');
    expect(within(dialog).getByRole('button', { name: 'Create' })).toBeDisabled();
    expect(bridge.names()).not.toContain('create_project');
  });

  it.each([
    ['the creation fails', (b: ReturnType<typeof installFakeBridge>) => b.fail('create_project', 'IO error: No space left on device (os error 28)'), 'IO error: No space left on device (os error 28)'],
    ['the refresh fails', (b: ReturnType<typeof installFakeBridge>) => {
      let calls = 0;
      b.answer('create_project', makeProject({ id: 'bbbb1111-sock', title: 'Sock' })).on('list_projects', () => {
        calls += 1;
        if (calls > 1) throw 'Workspace not configured';
        return [];
      });
    }, 'Workspace not configured'],
  ])('when %s shows the text in the dialog and keeps the name, also after reopening', async (_case, setup, text) => {
    const bridge = installFakeBridge().answer('list_projects', []);
    setup(bridge);
    render(<ProjectList onOpenSettings={() => {}} />);
    const { user, dialog, field } = await openDialog();
    await user.type(field, 'Sock');
    await user.click(within(dialog).getByRole('button', { name: 'Create' }));
    expect(await within(dialog).findByText(text)).toHaveStyle({ color: 'var(--color-danger)' });
    expect(useProjectStore.getState().activeProjectId).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const again = await openDialog();
    expect(again.field).toHaveValue('Sock');
    expect(within(again.dialog).getByText(text)).toBeInTheDocument();
  });

  it('reads Creating… while the command runs, and finishes even when closed meanwhile', async () => {
    let finish!: () => void;
    const bridge = installFakeBridge()
      .answer('list_projects', [])
      .on('create_project', () => new Promise((resolve) => (finish = () => resolve(makeProject({ id: 'cccc2222-mitt', title: 'Mitt' })))));
    render(<ProjectList onOpenSettings={() => {}} />);
    const { user, dialog, field } = await openDialog();
    await user.type(field, 'Mitt{Enter}');
    expect(within(dialog).getByRole('button', { name: 'Creating…' })).toBeDisabled();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => finish());
    await waitFor(() => expect(useProjectStore.getState().activeProjectId).toBe('cccc2222-mitt'));
    expect(bridge.names().filter((n) => n === 'list_projects')).toHaveLength(2);
  });
});
