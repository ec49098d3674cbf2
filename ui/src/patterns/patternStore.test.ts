import { beforeEach, describe, expect, it } from 'vitest';
import type { PatternMeta } from '../api/types';
import { resetPage } from '../testing/resetStores';
import { initialPatternState, patternScrollPosition, roundTo, usePatternStore } from './patternStore';

beforeEach(resetPage);

const meta = (id: string): PatternMeta => ({
  version: 1,
  id,
  title: id,
  filename: `${id}.pdf`,
  file_type: 'pdf',
  page_count: 3,
  created_at: '2026-01-01T00:00:00+00:00',
});

function viewFields() {
  const { activePatternId, currentPage, patternZoom, displayZoom, livePageCount } = usePatternStore.getState();
  return { activePatternId, currentPage, patternZoom, displayZoom, livePageCount, scroll: { ...patternScrollPosition } };
}

describe('usePatternStore', () => {
  it('opens a pattern with defaults for what is not given and forgets the fit factor and live count', () => {
    const cases: { args: Parameters<ReturnType<typeof usePatternStore.getState>['setActivePattern']>; expected: ReturnType<typeof viewFields> }[] = [
      {
        args: ['a'],
        expected: { activePatternId: 'a', currentPage: 0, patternZoom: 0, displayZoom: 1, livePageCount: null, scroll: { x: 0, y: 0 } },
      },
      {
        args: ['b', 4, -1, { x: 0.3, y: 0.7 }],
        expected: { activePatternId: 'b', currentPage: 4, patternZoom: -1, displayZoom: 1, livePageCount: null, scroll: { x: 0.3, y: 0.7 } },
      },
      {
        args: ['c', 2, 1.5, null],
        expected: { activePatternId: 'c', currentPage: 2, patternZoom: 1.5, displayZoom: 1, livePageCount: null, scroll: { x: 0, y: 0 } },
      },
    ];
    for (const { args, expected } of cases) {
      usePatternStore.setState({ displayZoom: 0.63, livePageCount: 12 });
      patternScrollPosition.x = 0.9;
      patternScrollPosition.y = 0.9;
      usePatternStore.getState().setActivePattern(...args);
      expect(viewFields()).toEqual(expected);
    }
  });

  it('keeps the list when the view is emptied, and clears everything on clearPattern', () => {
    const store = usePatternStore.getState();
    store.setPatterns([meta('a'), meta('b')]);
    store.setLoadedForProjectId('p1');
    store.setActivePattern('a', 2, 1.2, { x: 0.5, y: 0.5 });
    store.setActivePattern(null);
    expect(usePatternStore.getState().patterns).toHaveLength(2);
    expect(usePatternStore.getState().activePatternId).toBeNull();

    store.setActivePattern('b', 1, 2, { x: 0.4, y: 0.2 });
    store.setLivePageCount(9);
    store.clearPattern();
    const { patterns, activePatternId, currentPage, patternZoom, displayZoom, livePageCount, loadedForProjectId } =
      usePatternStore.getState();
    expect({ patterns, activePatternId, currentPage, patternZoom, displayZoom, livePageCount, loadedForProjectId }).toEqual(
      initialPatternState,
    );
    expect(patternScrollPosition).toEqual({ x: 0, y: 0 });
  });

  it('rounds without binary noise', () => {
    const cases: [number, number, number][] = [
      [1.25 + 0.1, 1, 1.4],
      [0.25 - 0.1, 1, 0.2],
      [0.63 - 0.1, 1, 0.5],
      [0.63 + 0.1, 1, 0.7],
      [(100 / 150) * 1, 2, 0.67],
      [1.005, 2, 1.01],
    ];
    for (const [value, decimals, expected] of cases) expect(roundTo(value, decimals)).toBe(expected);
  });
});
