import { act, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnnotationPage, CounterFile, NoteMeta } from '../api/types';
import { initialAnnotationState, useAnnotationStore } from '../annotations/annotationStore';
import { initialCounterState, useCounterStore } from '../counters/counterStore';
import { initialTimerState, useTimerStore } from '../counters/timerStore';
import { initialNoteState, useNoteStore } from '../notes/noteStore';
import { initialPatternState, usePatternStore } from '../patterns/patternStore';
import { patternMeta } from '../patterns/testing/viewerSupport';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { useProjectStore } from '../stores/projectStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';

const hat = makeProject({ id: 'p1-hat', title: 'Hat', pattern_ids: ['a'], timer_enabled: true });
const note: NoteMeta = { version: 1, id: 'n1', title: 'Gauge', created_at: '2026-01-01T00:00:00+00:00', updated_at: '2026-01-01T00:00:00+00:00' };
const page: AnnotationPage = { version: 1, pattern_id: 'a', page: 0, navigation_bars: [], markup_layer: '[]', updated_at: '2026-01-01T00:00:00Z' };
const counters = {
  version: 1,
  main: { id: 'ctr-main', label: 'Main Row', current_row: 4, target_rows: null },
  subcounters: [],
  updated_at: '2026-01-01T00:00:00+00:00',
} as unknown as CounterFile;

let bridge: FakeBridge;

beforeEach(() => {
  resetPage();
  bridge = installFakeBridge()
    .answer('list_patterns', [patternMeta({ id: 'a' })])
    .answer('update_project', null)
    .answer('delete_project', null)
    .answer('save_note', null)
    .answer('save_annotations', null)
    .answer('save_pattern_position', null);
});
afterEach(() => {
  vi.useRealTimers();
  bridge.uninstall();
});

// Hat open with something in every store and a save waiting in each store that delays its saves.
async function openHat() {
  useWorkspaceStore.setState({ path: '/ws' });
  useProjectStore.setState({ activeProjectId: hat.id, project: hat });
  usePatternStore.getState().attachPane(hat);
  await waitFor(() => expect(usePatternStore.getState().loadedForProjectId).toBe(hat.id));
  useCounterStore.setState({ projectId: hat.id, counters });
  useTimerStore.setState({ projectId: hat.id, status: { total_seconds: 65, active_session_started_at: null } });
  useNoteStore.setState({ projectId: hat.id, notes: [note], openNote: note, content: '20 sts' });
  useAnnotationStore.setState({ projectId: hat.id, annotation: page, annotationsOpen: true, tool: 'draw', strokeColor: '#112233' });

  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  bridge.clearCalls();
  useProjectStore.getState().editProject({ status: 'complete' });
  useNoteStore.getState().editContent('20 sts on 4mm');
  useAnnotationStore.getState().addNavBar('horizontal');
  usePatternStore.getState().setCurrentPage(1);
  usePatternStore.getState().schedulePositionSave();
  expect(bridge.names()).toEqual([]);
}

function projectBound() {
  const { project, edits, projectError } = useProjectStore.getState();
  const { projectId: counterProject, counters: counterFile, loadError } = useCounterStore.getState();
  const { projectId: timerProject, status, readError } = useTimerStore.getState();
  const { projectId: notesProject, notes, openNote, content, openError } = useNoteStore.getState();
  const annotations = useAnnotationStore.getState();
  const { patterns, activePatternId, currentPage, patternZoom, displayZoom, livePageCount, loadedForProjectId } =
    usePatternStore.getState();
  return {
    project: { project, edits, projectError },
    counters: { projectId: counterProject, counters: counterFile, loadError },
    timer: { projectId: timerProject, status, readError },
    notes: { projectId: notesProject, notes, openNote, content, openError },
    annotations: {
      projectId: annotations.projectId,
      annotation: annotations.annotation,
      loadError: annotations.loadError,
      shapes: annotations.shapes,
      selectedBarId: annotations.selectedBarId,
      textDraft: annotations.textDraft,
      tool: annotations.tool,
      annotationsOpen: annotations.annotationsOpen,
    },
    patterns: { patterns, activePatternId, currentPage, patternZoom, displayZoom, livePageCount, loadedForProjectId },
  };
}

const nothingBound = {
  project: { project: null, edits: {}, projectError: null },
  counters: initialCounterState,
  timer: initialTimerState,
  notes: initialNoteState,
  annotations: {
    projectId: null,
    annotation: null,
    loadError: null,
    shapes: [],
    selectedBarId: null,
    textDraft: null,
    tool: initialAnnotationState.tool,
    annotationsOpen: false,
  },
  patterns: initialPatternState,
};

const saves = ['update_project', 'save_note', 'save_annotations', 'save_pattern_position'];

describe('leaving the open project', () => {
  const ways: { way: string; leave: () => unknown; openAfter: string | null; after: string[] }[] = [
    { way: 'back to the list', leave: () => useProjectStore.getState().setActiveProject(null), openAfter: null, after: [] },
    { way: 'deleting it', leave: () => useProjectStore.getState().deleteProject(), openAfter: null, after: ['delete_project'] },
    { way: 'opening another', leave: () => useProjectStore.getState().setActiveProject('p2-sock'), openAfter: 'p2-sock', after: [] },
    { way: 'another workspace', leave: () => useWorkspaceStore.getState().setPath('/other'), openAfter: null, after: [] },
  ];

  it.each(ways)('$way sends every waiting save first and clears every store of the project', async ({ leave, openAfter, after }) => {
    await openHat();
    act(() => void leave());
    expect([...bridge.names()].sort()).toEqual([...saves, ...after].sort());
    // Every save goes ahead of the deletion.
    expect(bridge.names().slice(saves.length)).toEqual(after);
    expect(bridge.argsOf('update_project')).toEqual([{ project: { ...hat, status: 'complete' } }]);
    expect(bridge.argsOf('save_note')).toEqual([{ projectId: hat.id, noteId: 'n1', content: '20 sts on 4mm' }]);
    expect(bridge.argsOf('save_annotations')).toMatchObject([{ projectId: hat.id, annotation: { pattern_id: 'a', page: 0 } }]);
    expect(bridge.argsOf('save_pattern_position')).toMatchObject([{ projectId: hat.id, patternId: 'a', page: 1 }]);

    expect(useProjectStore.getState().activeProjectId).toBe(openAfter);
    expect(projectBound()).toEqual(nothingBound);
    // The drawing settings are the user's, not the project's.
    expect(useAnnotationStore.getState().strokeColor).toBe('#112233');

    // Nothing was left waiting to go a second time.
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect([...bridge.names()].sort()).toEqual([...saves, ...after].sort());
  });

  it('keeps every store as it is when the tab changes or the same project is set again', async () => {
    await openHat();
    const before = projectBound();
    act(() => {
      useProjectStore.getState().setActiveTab('notes');
      useProjectStore.setState({ activeProjectId: hat.id });
    });
    expect(projectBound()).toEqual(before);
  });

  it('forgets the timer record once the open project\'s timer is switched off, so switching it on reads it again', async () => {
    await openHat();
    act(() => useProjectStore.setState({ project: { ...hat, status: 'complete' } }));
    expect(useTimerStore.getState().projectId).toBe(hat.id);
    act(() => useProjectStore.setState({ project: { ...hat, timer_enabled: false } }));
    expect(useTimerStore.getState()).toMatchObject(initialTimerState);
  });
});
