import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PatternMeta, Project } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { flushAll } from '../shell/flush';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { useProjectStore } from '../stores/projectStore';
import { PatternPane, type PatternAnnotations } from './PatternPane';
import { patternScrollPosition, usePatternStore } from './patternStore';
import { patternMeta } from './testing/viewerSupport';

vi.mock('./PageViewer', () => ({
  PageViewer: (props: { pattern: PatternMeta; projectId: string; onScrollChange: (x: number, y: number) => void }) => (
    <button type="button" onClick={() => props.onScrollChange(0.25, 0.75)}>
      viewer {props.pattern.id} for {props.projectId}
    </button>
  ),
}));

const listed = [patternMeta({ id: 'c', title: 'C' }), patternMeta({ id: 'b', title: 'B' }), patternMeta({ id: 'a', title: 'A' })];

let bridge: FakeBridge;
let annotations: PatternAnnotations;

beforeEach(() => {
  resetPage();
  annotations = { open: false, toggle: vi.fn(), toolbar: <div>annotation toolbar</div>, overlay: () => null };
  bridge = installFakeBridge().answer('list_patterns', listed).answer('save_pattern_position', null);
});

afterEach(() => {
  vi.useRealTimers();
});

const project = (fields: Partial<Project> = {}): Project =>
  makeProject({ id: 'p1', title: 'Sweater', pattern_ids: ['a', 'b', 'x'], ...fields });

function viewState() {
  const { activePatternId, currentPage, patternZoom } = usePatternStore.getState();
  return { activePatternId, currentPage, patternZoom, scroll: { ...patternScrollPosition } };
}

// The project store opens the project and holds its record, as before the project screen shows it.
function show(record: Project) {
  act(() => {
    useProjectStore.getState().setActiveProject(record.id);
    useProjectStore.setState({ project: record });
  });
  return record;
}

async function opened(record: Project) {
  show(record);
  const view = render(<PatternPane project={record} annotations={annotations} />);
  await waitFor(() => expect(usePatternStore.getState().loadedForProjectId).toBe(record.id));
  return view;
}

describe('PatternPane opening a project', () => {
  it('shows the empty state and asks nothing for a project without patterns', () => {
    render(<PatternPane project={project({ pattern_ids: [] })} annotations={annotations} />);
    expect(screen.getByText('📄')).toBeInTheDocument();
    expect(screen.getByText('No pattern attached')).toBeInTheDocument();
    expect(screen.getByText('Import a PDF or image pattern to view it here.')).toBeInTheDocument();
    expect(bridge.names()).toEqual([]);
  });

  it('keeps the project\'s patterns in list order and opens the last viewed one where it was left', async () => {
    const cases: { fields: Partial<Project>; expected: ReturnType<typeof viewState> }[] = [
      {
        fields: { last_open_pattern_id: 'b', last_open_page: 3, last_open_zoom: 1.5, last_open_scroll_x: 0.2, last_open_scroll_y: 0.6 },
        expected: { activePatternId: 'b', currentPage: 3, patternZoom: 1.5, scroll: { x: 0.2, y: 0.6 } },
      },
      {
        fields: { last_open_pattern_id: 'b', last_open_page: null, last_open_zoom: null, last_open_scroll_x: null, last_open_scroll_y: null },
        expected: { activePatternId: 'b', currentPage: 0, patternZoom: 0, scroll: { x: 0, y: 0 } },
      },
      {
        fields: { last_open_pattern_id: 'a', last_open_page: 1, last_open_zoom: -1, last_open_scroll_x: 0.5, last_open_scroll_y: 0 },
        expected: { activePatternId: 'a', currentPage: 1, patternZoom: -1, scroll: { x: 0.5, y: 0 } },
      },
      // A last pattern that is gone opens the first kept one at its start, whatever the record says.
      {
        fields: { last_open_pattern_id: 'gone', last_open_page: 4, last_open_zoom: 2, last_open_scroll_x: 0.5, last_open_scroll_y: 0.5 },
        expected: { activePatternId: 'b', currentPage: 0, patternZoom: 0, scroll: { x: 0, y: 0 } },
      },
      {
        fields: { last_open_pattern_id: null, last_open_page: 4 },
        expected: { activePatternId: 'b', currentPage: 0, patternZoom: 0, scroll: { x: 0, y: 0 } },
      },
    ];
    for (const { fields, expected } of cases) {
      resetPage();
      const { unmount } = await opened(project(fields));
      expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(['b', 'a']);
      expect(viewState()).toEqual(expected);
      expect(screen.getByRole('button', { name: `viewer ${expected.activePatternId} for p1` })).toBeInTheDocument();
      unmount();
    }
  });

  it('keeps what is on screen when the same project is opened again, and refreshes the list', async () => {
    usePatternStore.setState({ loadedForProjectId: 'p1', patterns: [listed[2]!], activePatternId: 'a', currentPage: 2, patternZoom: 1.2 });
    patternScrollPosition.x = 0.4;
    render(<PatternPane project={show(project({ last_open_pattern_id: 'b', last_open_page: 0 }))} annotations={annotations} />);
    await waitFor(() => expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(['b', 'a']));
    expect(viewState()).toEqual({ activePatternId: 'a', currentPage: 2, patternZoom: 1.2, scroll: { x: 0.4, y: 0 } });
  });

  it.each([
    ['no pattern active', null],
    ['the active pattern no longer attached', 'c'],
  ])('opens the first pattern of the same project when none is on screen (%s)', async (_case, active) => {
    usePatternStore.setState({ loadedForProjectId: 'p1', activePatternId: active, currentPage: 3, patternZoom: 2 });
    patternScrollPosition.x = 0.6;
    await opened(project({ last_open_pattern_id: 'a', last_open_page: 2 }));
    await waitFor(() => expect(viewState()).toEqual({ activePatternId: 'b', currentPage: 0, patternZoom: 0, scroll: { x: 0, y: 0 } }));
  });

  it('empties the pattern store when another project is opened', async () => {
    usePatternStore.setState({ loadedForProjectId: 'other', patterns: [patternMeta({ id: 'z' })], activePatternId: 'z', currentPage: 5 });
    bridge.on('list_patterns', () => new Promise(() => {}));
    render(<PatternPane project={project()} annotations={annotations} />);
    expect(viewState()).toEqual({ activePatternId: null, currentPage: 0, patternZoom: 0, scroll: { x: 0, y: 0 } });
    expect(usePatternStore.getState().patterns).toEqual([]);
    expect(usePatternStore.getState().loadedForProjectId).toBeNull();
    expect(screen.getByText('No pattern attached')).toBeInTheDocument();
  });

  it('writes a failed list to the console and shows the empty state for a new project', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('list_patterns', 'Workspace not configured');
    render(<PatternPane project={project()} annotations={annotations} />);
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(String(error.mock.calls[0])).toContain('Workspace not configured');
    expect(screen.getByText('No pattern attached')).toBeInTheDocument();
  });

  it('opens the last pattern once when the hidden arrangement\'s pane loads the list as well', async () => {
    const answers: ((list: PatternMeta[]) => void)[] = [];
    bridge.on('list_patterns', () => new Promise((resolve) => answers.push(resolve)));
    const record = show(project({ last_open_pattern_id: 'a', last_open_page: 1, last_open_scroll_x: 0.5 }));
    render(
      <>
        <PatternPane project={record} annotations={annotations} />
        <PatternPane project={record} annotations={annotations} />
      </>,
    );
    await waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[0]!(listed));
    expect(viewState()).toEqual({ activePatternId: 'a', currentPage: 1, patternZoom: 0, scroll: { x: 0.5, y: 0 } });
    act(() => usePatternStore.getState().setCurrentPage(2));
    patternScrollPosition.y = 0.3;
    await act(async () => answers[1]!(listed));
    expect(viewState()).toEqual({ activePatternId: 'a', currentPage: 2, patternZoom: 0, scroll: { x: 0.5, y: 0.3 } });
  });

  it('drops a list that arrives after another project was opened', async () => {
    let answer: (list: PatternMeta[]) => void = () => {};
    bridge.on('list_patterns', () => new Promise((resolve) => (answer = resolve)));
    const { rerender } = render(<PatternPane project={show(project())} annotations={annotations} />);
    const first = answer;
    rerender(<PatternPane project={show(project({ id: 'p2', pattern_ids: ['c'] }))} annotations={annotations} />);
    const second = answer;
    await act(async () => second(listed));
    await act(async () => first(listed));
    expect(usePatternStore.getState().loadedForProjectId).toBe('p2');
    expect(usePatternStore.getState().patterns.map((p) => p.id)).toEqual(['c']);
  });
});

describe('PatternPane saving the viewing position', () => {
  it('sends one save 800 ms after a burst of page changes, with the last page and the scroll position', async () => {
    await opened(project({ last_open_pattern_id: 'a', last_open_page: 0, last_open_zoom: 1.5, last_open_scroll_x: 0.1, last_open_scroll_y: 0.2 }));
    vi.useFakeTimers();
    act(() => vi.advanceTimersByTime(800));
    bridge.clearCalls();
    for (let page = 1; page <= 5; page += 1) {
      act(() => usePatternStore.getState().setCurrentPage(page));
      act(() => vi.advanceTimersByTime(150));
    }
    expect(bridge.names()).toEqual([]);
    act(() => vi.advanceTimersByTime(799 - 150));
    expect(bridge.names()).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(bridge.argsOf('save_pattern_position')).toEqual([
      { projectId: 'p1', patternId: 'a', page: 5, zoom: 1.5, scrollX: 0.1, scrollY: 0.2 },
    ]);
  });

  it('stores scroll reports and saves them with the zoom as it stands', async () => {
    const user = userEvent.setup();
    await opened(project({ last_open_pattern_id: 'b', last_open_zoom: -1 }));
    await user.click(screen.getByRole('button', { name: 'viewer b for p1' }));
    expect(patternScrollPosition).toEqual({ x: 0.25, y: 0.75 });
    await waitFor(() => expect(bridge.names()).toContain('save_pattern_position'), { timeout: 2000 });
    expect(bridge.argsOf('save_pattern_position')).toEqual([
      { projectId: 'p1', patternId: 'b', page: 0, zoom: -1, scrollX: 0.25, scrollY: 0.75 },
    ]);
  });

  it('saves nothing before the project\'s list has arrived, nor for a project without patterns', async () => {
    bridge.on('list_patterns', () => new Promise(() => {}));
    vi.useFakeTimers();
    // The store still shows a pattern of this project from elsewhere, but the list is not loaded.
    const { unmount } = render(<PatternPane project={show(project())} annotations={annotations} />);
    act(() => usePatternStore.setState({ patterns: [listed[2]!], activePatternId: 'a', currentPage: 1 }));
    act(() => vi.advanceTimersByTime(2000));
    unmount();
    render(<PatternPane project={show(project({ id: 'p2', pattern_ids: [] }))} annotations={annotations} />);
    act(() => usePatternStore.setState({ patterns: [listed[2]!], activePatternId: 'a', currentPage: 2 }));
    act(() => vi.advanceTimersByTime(2000));
    expect(bridge.argsOf('save_pattern_position')).toEqual([]);
  });

  it('writes a waiting position at once when the window closes or the pane goes', async () => {
    for (const end of ['window closes', 'pane goes'] as const) {
      resetPage();
      const { unmount } = await opened(project({ last_open_pattern_id: 'a' }));
      bridge.clearCalls();
      act(() => usePatternStore.getState().setCurrentPage(2));
      if (end === 'window closes') await act(() => flushAll());
      else unmount();
      expect(bridge.argsOf('save_pattern_position')).toEqual([
        { projectId: 'p1', patternId: 'a', page: 2, zoom: 0, scrollX: 0, scrollY: 0 },
      ]);
      // Nothing is left waiting to go a second time.
      await act(() => flushAll());
      expect(bridge.argsOf('save_pattern_position')).toHaveLength(1);
      if (end === 'window closes') unmount();
    }
  });

  it('writes a position changed just before another project opens in the same pane to the project it was changed in', async () => {
    const { rerender } = await opened(project({ last_open_pattern_id: 'a' }));
    bridge.clearCalls();
    act(() => usePatternStore.getState().setCurrentPage(2));
    rerender(<PatternPane project={show(project({ id: 'p2', pattern_ids: ['b'], last_open_page: 1 }))} annotations={annotations} />);
    await waitFor(() => expect(usePatternStore.getState().loadedForProjectId).toBe('p2'));
    await act(() => flushAll());
    const saves = bridge.argsOf('save_pattern_position') as { projectId: string }[];
    expect(saves.filter((save) => save.projectId === 'p1')).toEqual([
      { projectId: 'p1', patternId: 'a', page: 2, zoom: 0, scrollX: 0, scrollY: 0 },
    ]);
  });

  it('writes a failed save to the console only', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('save_pattern_position', 'IO error: disk full');
    await opened(project({ last_open_pattern_id: 'a' }));
    await act(() => flushAll());
    expect(String(error.mock.calls.at(-1))).toContain('IO error: disk full');
    expect(screen.getByRole('button', { name: 'viewer a for p1' })).toBeInTheDocument();
  });
});

describe('PatternPane annotation toolbar', () => {
  it('shows the toolbar only while open, and leaves the toggle to its owner', async () => {
    const user = userEvent.setup();
    const view = await opened(project({ last_open_pattern_id: 'a' }));
    expect(screen.queryByText('annotation toolbar')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Show annotations' }));
    expect(annotations.toggle).toHaveBeenCalledTimes(1);
    view.rerender(<PatternPane project={project({ last_open_pattern_id: 'a' })} annotations={{ ...annotations, open: true }} />);
    expect(screen.getByText('annotation toolbar')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Hide annotations' })).toBeInTheDocument();
  });

  it('holds the page to half of the window\'s height in portrait, a third beside the toolbar', async () => {
    const record = project({ last_open_pattern_id: 'a' });
    const view = await opened(record);
    // The page's own size never counts towards the box's, so the floor is what the screen sees.
    const box = () => screen.getByRole('button', { name: /^viewer a/ }).parentElement!;
    expect(box()).toHaveClass('portrait:min-h-[50vh]');
    expect(box().style.contain).toBe('size');
    view.rerender(<PatternPane project={record} annotations={{ ...annotations, open: true }} />);
    expect(box()).toHaveClass('portrait:min-h-[33.4vh]');
    expect(box()).not.toHaveClass('portrait:min-h-[50vh]');
  });
});
