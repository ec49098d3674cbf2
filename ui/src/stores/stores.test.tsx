import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { makeProject } from '../testing/fakeNative';
import { PROJECT_SAVE_DELAY_MS, useProjectStore } from './projectStore';
import { resetPage } from '../testing/resetStores';
import { useWorkspaceStore } from './workspaceStore';

beforeEach(resetPage);

describe('application stores', () => {
  it('start from their initial values', () => {
    expect(useWorkspaceStore.getState()).toMatchObject({ path: null, loaded: false, portraitCountersBottom: false, customThemes: [] });
    expect(useProjectStore.getState()).toMatchObject({ projects: [], activeProjectId: null, activeTab: 'pattern' });
  });

  it('setActiveProject puts the tabs back on pattern, for null too', () => {
    const { setActiveProject, setActiveTab } = useProjectStore.getState();
    setActiveTab('notes');
    setActiveProject('p1');
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: 'p1', activeTab: 'pattern' });
    setActiveTab('notes');
    setActiveProject(null);
    expect(useProjectStore.getState()).toMatchObject({ activeProjectId: null, activeTab: 'pattern' });
  });

  it('setLoaded has no way back', () => {
    useWorkspaceStore.getState().setLoaded();
    useWorkspaceStore.getState().setLoaded();
    expect(useWorkspaceStore.getState().loaded).toBe(true);
  });

  it('redraws a selecting component only for its own field, a whole-store reader for any', () => {
    const draws = { path: 0, whole: 0 };
    function PathReader() {
      useWorkspaceStore((s) => s.path);
      draws.path += 1;
      return null;
    }
    function WholeReader() {
      useWorkspaceStore();
      draws.whole += 1;
      return null;
    }
    render(
      <>
        <PathReader />
        <WholeReader />
      </>,
    );
    act(() => useWorkspaceStore.getState().setCustomThemes([]));
    expect(draws).toEqual({ path: 1, whole: 2 });
    act(() => useWorkspaceStore.getState().setPath('/ws'));
    expect(draws).toEqual({ path: 2, whole: 3 });
  });
});

describe('the open project', () => {
  const hat = makeProject({ id: 'p1-hat', title: 'Hat', pattern_ids: ['pat-1'] });

  function open() {
    // The stored project.json, as update_project writes it.
    const native = { stored: hat };
    const write = (args: Record<string, unknown>) => {
      native.stored = args.project as Project;
      return null;
    };
    let answerSave: () => void = () => {};
    const bridge = installFakeBridge().on('update_project', write);
    const held = () =>
      bridge.on('update_project', (args) => {
        const answer = write(args);
        return new Promise((resolve) => (answerSave = () => resolve(answer)));
      });
    useProjectStore.setState({ activeProjectId: hat.id, project: hat });
    return { native, bridge, held, answer: () => act(async () => answerSave()) };
  }
  const sent = (bridge: FakeBridge) => bridge.argsOf('update_project').map((a) => a.project as Project);

  it('keeps a change made while a save is on its way, and the next save carries both', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const { bridge, held, answer } = open();
      held();
      const store = useProjectStore.getState();
      store.editProject({ title: 'Bobble Hat' });
      vi.advanceTimersByTime(PROJECT_SAVE_DELAY_MS);
      store.editProject({ status: 'complete' });
      await answer();
      expect(useProjectStore.getState().project).toMatchObject({ title: 'Bobble Hat', status: 'active' });
      expect(useProjectStore.getState().edits).toEqual({ status: 'complete' });
      vi.advanceTimersByTime(PROJECT_SAVE_DELAY_MS);
      await answer();
      expect(sent(bridge).map((p) => [p.title, p.status])).toEqual([
        ['Bobble Hat', 'active'],
        ['Bobble Hat', 'complete'],
      ]);
      expect(useProjectStore.getState().edits).toEqual({});
    } finally {
      vi.useRealTimers();
    }
  });

  it('attaches a pattern with a waiting rename, and a detach sent before the answer keeps the attach', async () => {
    const { bridge, native } = open();
    const store = useProjectStore.getState();
    store.editProject({ title: 'Bobble Hat' });
    const attach = store.attachPattern(hat.id, 'pat-2');
    const detach = store.detachPattern(hat.id, 'pat-1');
    await act(async () => {
      await attach;
      await detach;
    });
    expect(sent(bridge).map((p) => [p.title, p.pattern_ids])).toEqual([
      ['Bobble Hat', ['pat-1', 'pat-2']],
      ['Bobble Hat', ['pat-2']],
    ]);
    expect(native.stored).toMatchObject({ title: 'Bobble Hat', pattern_ids: ['pat-2'] });
    expect(useProjectStore.getState().edits).toEqual({});
  });

  it('drops the answer of a save for a project closed meanwhile, and sends a waiting change on closing', async () => {
    const { bridge, held, answer } = open();
    held();
    useProjectStore.getState().editProject({ tags: ['gift'] });
    act(() => useProjectStore.getState().setActiveProject(null));
    expect(sent(bridge).map((p) => p.tags)).toEqual([['gift']]);
    await answer();
    expect(useProjectStore.getState()).toMatchObject({ project: null, edits: {} });
  });
});
