import { act, render } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useProjectStore } from './projectStore';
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
