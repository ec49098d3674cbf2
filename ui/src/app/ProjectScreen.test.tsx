import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PatternMeta, Project } from '../api/types';
import { usePatternStore } from '../patterns/patternStore';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { makeProject, summaryOf } from '../testing/fakeNative';
import { passConfirmDelay } from '../testing/confirmDelay';
import { resetPage } from '../testing/resetStores';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { ProjectScreen } from './ProjectScreen';
import { useProjectStore, type PortraitTab } from '../stores/projectStore';

// The neighbouring areas stand in as markers that show what the screen hands them.
vi.mock('../counters/CountersPanel', () => ({
  CountersPanel: (p: { projectId: string; expanded: boolean; fitHeight?: boolean; compact?: boolean }) => (
    <div
      data-testid="counters"
      data-project={p.projectId}
      data-expanded={String(p.expanded)}
      data-fit-height={String(!!p.fitHeight)}
      data-compact={String(!!p.compact)}
    />
  ),
}));
const mounts = vi.hoisted(() => ({ timer: 0 }));
vi.mock('../counters/TimerWidget', async () => {
  const { useEffect } = await import('react');
  return {
    TimerWidget: (p: { compact?: boolean }) => {
      useEffect(() => {
        mounts.timer += 1;
      }, []);
      return <div data-testid="timer" data-compact={String(!!p.compact)} />;
    },
  };
});
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => <div data-testid="notes" /> }));
vi.mock('../patterns/PatternPane', () => ({
  PatternPane: (p: { project: Project }) => <div data-testid="pattern-pane" data-title={p.project.title} />,
}));
vi.mock('../patterns/PatternList', async () => {
  const { useProjectStore: store } = await import('../stores/projectStore');
  return {
    PatternList: (p: { project: Project }) => (
      <button type="button" data-testid="pattern-list" onClick={() => void store.getState().attachPattern(p.project.id, 'pat-1')}>
        pick pattern
      </button>
    ),
  };
});

const pattern = (id: string): PatternMeta => ({
  version: 1, id, title: id, filename: `${id}.pdf`, file_type: 'pdf', page_count: 2, created_at: '2026-01-01T00:00:00+00:00',
});

const plain = makeProject({ id: 'p1-hat', title: 'Hat' });
const withPatterns = makeProject({ id: 'p2-sock', title: 'Sock', pattern_ids: ['pat-1'] });

beforeEach(resetPage);
afterEach(() => {
  usePatternStore.setState({ patterns: [], loadedForProjectId: null });
});

function setup(project: Project, others: Project[] = []) {
  const native = fakeProjectCommands([project, ...others]);
  const bridge = installFakeBridge(native.handlers);
  useProjectStore.setState({ projects: [project, ...others].map(summaryOf), activeProjectId: project.id });
  const onOpenSettings = vi.fn();
  const user = userEvent.setup();
  const view = render(<ProjectScreen projectId={project.id} onOpenSettings={onOpenSettings} />);
  return { native, bridge, user, onOpenSettings, view };
}

const portrait = () => within(screen.getByTestId('portrait-layout'));
const landscape = () => within(screen.getByTestId('landscape-layout'));
const aside = () => screen.getByTestId('landscape-layout').querySelector('aside')!;

describe('ProjectScreen', () => {
  it('loads and touches the project together, then shows its title', async () => {
    const { bridge, user, onOpenSettings } = setup(plain);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(bridge.names().sort()).toEqual(['get_project', 'touch_project']);
    expect(await screen.findByRole('heading', { name: 'Hat' })).toBeInTheDocument();
    const gear = screen.getByRole('button', { name: 'Open settings' });
    expect(gear).toHaveAttribute('title', 'Settings');
    await user.click(gear);
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
  });

  it('shows the failure when the record cannot be read, with the way back to the list, and logs a failed touch', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeBridge()
      .fail('get_project', 'Not found: p9-gone')
      .fail('touch_project', 'IO error: No such file or directory (os error 2)');
    useProjectStore.setState({ activeProjectId: 'p9-gone', activeTab: 'notes' });
    render(<ProjectScreen projectId="p9-gone" onOpenSettings={() => {}} />);
    const text = await screen.findByText('Not found: p9-gone');
    expect(text).toHaveStyle({ color: 'var(--color-danger)' });
    expect(screen.queryByTestId('portrait-layout')).toBeNull();
    await waitFor(() => expect(error).toHaveBeenCalledWith(expect.any(String), 'IO error: No such file or directory (os error 2)'));
    await userEvent.setup().click(screen.getByRole('button', { name: '← All Projects' }));
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: null, activeTab: 'pattern' });
  });

  it('drops a record that arrives after the screen moved to another project', async () => {
    const bridge = installFakeBridge(fakeProjectCommands([plain, withPatterns]).handlers);
    let answer: (p: Project) => void = () => {};
    bridge.on('get_project', () => new Promise<Project>((resolve) => (answer = resolve)));
    useProjectStore.setState({ activeProjectId: 'p1-hat' });
    const view = render(<ProjectScreen projectId="p1-hat" onOpenSettings={() => {}} />);
    const late = answer;
    act(() => useProjectStore.getState().setActiveProject('p2-sock'));
    view.rerender(<ProjectScreen projectId="p2-sock" onOpenSettings={() => {}} />);
    answer(withPatterns);
    await screen.findByRole('heading', { name: 'Sock' });
    await act(async () => late(plain));
    expect(screen.getByRole('heading', { name: 'Sock' })).toBeInTheDocument();
    expect(useProjectStore.getState().project?.id).toBe('p2-sock');
  });

  it.each([
    ['no pattern ids', plain, null, [], false],
    ['pattern ids, patterns not loaded yet', withPatterns, null, [], true],
    ['pattern ids, loaded for another project', withPatterns, 'p1-hat', [], true],
    ['pattern ids that all name deleted patterns', withPatterns, 'p2-sock', [pattern('pat-9')], false],
    ['a pattern id that names a loaded pattern', withPatterns, 'p2-sock', [pattern('pat-1')], true],
  ] as const)('lays out a project with %s', async (_case, project, loadedFor, patterns, has) => {
    usePatternStore.setState({ patterns: [...patterns], loadedForProjectId: loadedFor });
    setup(project);
    await screen.findByRole('heading', { name: project.title });
    expect(landscape().queryByTestId('aside-resizer') !== null).toBe(has);
    expect(landscape().queryByTestId('pattern-area') !== null).toBe(has);
    expect(aside().style.width).toBe(has ? '320px' : '100%');
    for (const counters of screen.getAllByTestId('counters')) {
      expect(counters).toHaveAttribute('data-expanded', String(!has));
    }
    // Portrait on the pattern tab: without patterns only the counters, filling the screen.
    expect(portrait().queryByTestId('portrait-tab-body') !== null).toBe(has);
    expect(portrait().getByTestId('portrait-counters')).toHaveClass(has ? 'min-h-0' : 'flex-1');
  });

  it.each([
    ['pattern', true],
    ['patterns', false],
    ['metadata', false],
    ['notes', false],
  ] as const)('on the %s tab of a project with patterns, the counters give way to the page: %s', async (tab: PortraitTab, beside) => {
    useProjectStore.setState({ activeTab: tab });
    setup({ ...withPatterns, timer_enabled: true });
    await screen.findByRole('heading', { name: 'Sock' });
    // Beside the pattern the block shrinks to what the pane's floors leave, clipping the rest,
    // and the tab body never shrinks below those floors; above another tab the body keeps half
    // the screen and the block scrolls in what is left. Either way the counters fit that height.
    const block = portrait().getByTestId('portrait-counters');
    if (beside) expect(block).toHaveClass('min-h-0', 'overflow-hidden');
    else expect(block).toHaveClass('min-h-0', 'overflow-y-auto');
    const body = portrait().getByTestId('portrait-tab-body');
    expect(body.classList.contains('min-h-fit')).toBe(beside);
    expect(body.classList.contains('min-h-[50%]')).toBe(!beside);
    expect(portrait().getByTestId('counters')).toHaveAttribute('data-fit-height', 'true');
    expect(portrait().getByTestId('counters')).toHaveAttribute('data-compact', String(beside));
    expect(portrait().getByTestId('timer')).toHaveAttribute('data-compact', String(beside));
    // The aside beside the pattern in landscape keeps its counters at full size.
    expect(within(aside()).getByTestId('counters')).toHaveAttribute('data-compact', 'false');
    expect(within(aside()).getByTestId('timer')).toHaveAttribute('data-compact', 'false');
  });

  it('follows a pattern picked in the pattern list', async () => {
    const { user } = setup(plain);
    await screen.findByRole('heading', { name: 'Hat' });
    expect(landscape().queryByTestId('aside-resizer')).toBeNull();
    await user.click(landscape().getByTestId('pattern-list'));
    expect(landscape().getByTestId('aside-resizer')).toBeInTheDocument();
  });

  it.each([
    ['pattern', 'pattern-pane'],
    ['patterns', 'pattern-list'],
    ['metadata', 'details'],
    ['notes', 'notes'],
  ] as const)('shows the %s tab body in portrait', async (tab: PortraitTab, shown) => {
    useProjectStore.setState({ activeTab: tab });
    setup(withPatterns);
    await screen.findByRole('heading', { name: 'Sock' });
    const body = within(portrait().getByTestId('portrait-tab-body'));
    if (shown === 'details') expect(body.getByLabelText('Project name')).toHaveValue('Sock');
    else expect(body.getByTestId(shown)).toBeInTheDocument();
  });

  // The order the flex column draws its children in: by their order style, then by the tree.
  const drawnOrder = () =>
    [...screen.getByTestId('portrait-layout').children]
      .map((el, index) => ({ el: el as HTMLElement, index }))
      .sort((a, b) => Number(a.el.style.order || 0) - Number(b.el.style.order || 0) || a.index - b.index)
      .map(({ el }) => (el.tagName === 'NAV' ? 'tabbar' : el.getAttribute('data-testid')));

  it('places the portrait parts by the counters option without mounting them again', async () => {
    mounts.timer = 0;
    setup(makeProject({ id: 'p3-mitt', title: 'Mitt', pattern_ids: ['pat-1'], timer_enabled: true }));
    await screen.findByRole('heading', { name: 'Mitt' });
    expect(drawnOrder()).toEqual(['portrait-counters', 'portrait-tab-body']);
    const block = portrait().getByTestId('portrait-counters');
    const mounted = mounts.timer;
    act(() => useWorkspaceStore.getState().setPortraitCountersBottom(true));
    expect(drawnOrder()).toEqual(['tabbar', 'portrait-tab-body', 'portrait-counters']);
    act(() => useWorkspaceStore.getState().setPortraitCountersBottom(false));
    act(() => useWorkspaceStore.getState().setPortraitCountersBottom(true));
    expect(portrait().getByTestId('portrait-counters')).toBe(block);
    expect(mounts.timer).toBe(mounted);
  });

  it.each([
    ['switching the aside tab away and back', 'landscape'],
    ['the other arrangement\'s editor', 'portrait'],
  ] as const)('keeps a rename made just before a status press in %s', async (_case, second) => {
    useProjectStore.setState({ activeTab: 'metadata' });
    const { user, native } = setup(plain);
    await screen.findByRole('heading', { name: 'Hat' });
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    const name = landscape().getByLabelText('Project name');
    await user.clear(name);
    await user.type(name, 'Bobble Hat');
    await user.click(landscape().getByRole('tab', { name: 'Notes' }));
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    const where = second === 'landscape' ? landscape() : portrait();
    expect(where.getByLabelText('Project name')).toHaveValue('Bobble Hat');
    await user.click(where.getByRole('button', { name: 'Complete' }));
    await waitFor(() => expect(native.project('p1-hat')).toMatchObject({ title: 'Bobble Hat', status: 'complete' }), {
      timeout: 2000,
    });
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(native.project('p1-hat')).toMatchObject({ title: 'Bobble Hat', status: 'complete' });
    expect(screen.getByRole('heading', { name: 'Bobble Hat' })).toBeInTheDocument();
  });

  it('keeps a rename waiting for its save when the pattern list attaches a pattern', async () => {
    const { user, native } = setup(plain);
    await screen.findByRole('heading', { name: 'Hat' });
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    const name = landscape().getByLabelText('Project name');
    await user.type(name, ' Two');
    await user.click(landscape().getByRole('tab', { name: 'Counters' }));
    await user.click(landscape().getByTestId('pattern-list'));
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(native.project('p1-hat')).toMatchObject({ title: 'Hat Two', pattern_ids: ['pat-1'] });
  });

  it('labels each arrangement\'s details fields with its own ids', async () => {
    useProjectStore.setState({ activeTab: 'metadata' });
    const { user } = setup(plain);
    await screen.findByRole('heading', { name: 'Hat' });
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    for (const layout of ['portrait-layout', 'landscape-layout']) {
      const root = screen.getByTestId(layout);
      for (const label of root.querySelectorAll('label[for]')) {
        const field = document.getElementById(label.getAttribute('for')!);
        expect(root.contains(field)).toBe(true);
      }
    }
  });

  it('switches the aside tabs: counters with the pattern list, details, notes', async () => {
    const { user } = setup(withPatterns);
    await screen.findByRole('heading', { name: 'Sock' });
    const tabs = landscape().getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['Counters', 'true'],
      ['Details', 'false'],
      ['Notes', 'false'],
    ]);
    expect(landscape().getByTestId('counters')).toBeInTheDocument();
    expect(landscape().getByTestId('pattern-list')).toBeInTheDocument();
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    expect(landscape().getByLabelText('Project name')).toHaveValue('Sock');
    expect(landscape().queryByTestId('counters')).toBeNull();
    await user.click(landscape().getByRole('tab', { name: 'Notes' }));
    expect(landscape().getByTestId('notes')).toBeInTheDocument();
  });

  it('clamps the aside width while dragging the resizer', async () => {
    setup(withPatterns);
    await screen.findByRole('heading', { name: 'Sock' });
    const resizer = landscape().getByTestId('aside-resizer');
    const drag = (steps: number[]) => {
      fireEvent.pointerDown(resizer, { clientX: 500, pointerId: 1 });
      for (const x of steps) fireEvent.pointerMove(resizer, { clientX: x, pointerId: 1 });
      fireEvent.pointerUp(resizer, { pointerId: 1 });
    };
    drag([540]);
    expect(aside().style.width).toBe('360px');
    drag([100]);
    expect(aside().style.width).toBe('240px');
    drag([1500]);
    expect(aside().style.width).toBe('560px');
    // Moves after the release change nothing.
    fireEvent.pointerMove(resizer, { clientX: 0 });
    expect(aside().style.width).toBe('560px');
  });

  it('shows the timer once the switch\'s save has come back', async () => {
    const { user, bridge } = setup(withPatterns);
    await screen.findByRole('heading', { name: 'Sock' });
    expect(screen.queryByTestId('timer')).toBeNull();
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    await user.click(landscape().getByRole('switch', { name: 'Enable timer' }));
    await waitFor(() => expect(bridge.argsOf('update_project')).toHaveLength(1), { timeout: 2000 });
    await waitFor(() => expect(screen.getAllByTestId('timer')).toHaveLength(2));
  });

  it('goes back to the list', async () => {
    useProjectStore.setState({ activeTab: 'notes' });
    const { user } = setup(plain);
    await user.click(await screen.findByRole('button', { name: '← All Projects' }));
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: null, activeTab: 'pattern' });
  });

  it.each([
    ['goes through', false, null],
    ['finds its folder removed already', false, 'Not found: p1-hat'],
    ['is refused', true, 'IO error: Permission denied (os error 13)'],
  ] as const)('closes the screen when the project\'s delete %s, the list keeping it: %s', async (_case, kept, failure) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { user, bridge, native } = setup(plain, [withPatterns]);
    await screen.findByRole('heading', { name: 'Hat' });
    // Removed by a sync tool while open, or refused by a read-only folder.
    if (failure?.startsWith('Not found')) native.remove('p1-hat');
    else if (failure !== null) bridge.fail('delete_project', failure);
    await user.click(landscape().getByRole('tab', { name: 'Details' }));
    await user.click(landscape().getByRole('button', { name: 'Delete project' }));
    passConfirmDelay();
    await user.click(landscape().getByRole('button', { name: 'Confirm delete' }));
    await waitFor(() => expect(useProjectStore.getState().activeProjectId).toBeNull());
    await waitFor(() => expect(bridge.argsOf('delete_project')).toEqual([{ projectId: 'p1-hat' }]));
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(useProjectStore.getState().projects.map((p) => p.id)).toEqual(kept ? ['p1-hat', 'p2-sock'] : ['p2-sock']);
    expect(native.project('p1-hat') !== undefined).toBe(kept);
    expect(error).toHaveBeenCalledTimes(kept ? 1 : 0);
  });
});

describe('screen wake lock', () => {
  const originalVisibility = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState');
  afterEach(() => {
    delete (navigator as { wakeLock?: unknown }).wakeLock;
    if (originalVisibility) Object.defineProperty(document, 'visibilityState', originalVisibility);
  });

  it('holds a screen lock, asks again when the page becomes visible, and releases it on leaving', async () => {
    const released: number[] = [];
    let refuse = false;
    const request = vi.fn((type: string) => {
      expect(type).toBe('screen');
      if (refuse) return Promise.reject(new DOMException('denied', 'NotAllowedError'));
      const n = request.mock.calls.length;
      return Promise.resolve({ release: () => (released.push(n), Promise.resolve()) });
    });
    Object.defineProperty(navigator, 'wakeLock', { value: { request }, configurable: true });
    const { view } = setup(plain);
    await screen.findByRole('heading', { name: 'Hat' });
    expect(request).toHaveBeenCalledTimes(1);

    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(request).toHaveBeenCalledTimes(1);
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    expect(request).toHaveBeenCalledTimes(2);
    await act(async () => {});

    // A refusal is silent.
    refuse = true;
    document.dispatchEvent(new Event('visibilitychange'));
    await act(async () => {});

    view.unmount();
    expect(released).toEqual([2]);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(request).toHaveBeenCalledTimes(3);
  });
});
