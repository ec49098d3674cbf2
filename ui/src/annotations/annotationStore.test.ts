import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AnnotationPage } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { flushAll } from '../shell/flush';
import { resetPage } from '../testing/resetStores';
import { makeBar, makePage } from './testing/annotationFixtures';
import { makeNavBarId, useAnnotationStore } from './annotationStore';

let bridge: FakeBridge;
const store = () => useAnnotationStore.getState();
const saves = () => bridge.argsOf('save_annotations') as { annotation: AnnotationPage; projectId: string }[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00.000Z'));
  resetPage();
  bridge = installFakeBridge({ save_annotations: () => null });
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

function loadPage(page: AnnotationPage = makePage(), projectId = 'proj-1') {
  store().setProjectId(projectId);
  store().setAnnotation(page);
}

describe('useAnnotationStore', () => {
  it('starts with the navigate tool and the default drawing settings', () => {
    expect(store()).toMatchObject({
      annotation: null,
      shapes: [],
      tool: 'navigate',
      strokeColor: '#c2723a',
      strokeWidth: 3,
      fontSize: 24,
      toolOpacity: 1,
      annotationsOpen: false,
      projectId: null,
      selectedBarId: null,
    });
  });

  it('adds a bar at 0.2, selects it and saves the whole page once, 500 ms later', async () => {
    loadPage(makePage({ pattern_id: 'pat-9', page: 3, version: 1, markup_layer: '[{"type":"text","id":"t","x":0,"y":0,"normalized":true,"text":"a","color":"#000000","fontSize":24,"opacity":1}]' }));
    vi.setSystemTime(new Date('2026-03-01T10:00:05.000Z'));
    store().addNavBar('vertical');

    const bars = store().annotation!.navigation_bars;
    expect(bars).toHaveLength(1);
    expect(Object.entries(bars[0])).toEqual([
      ['id', bars[0].id],
      ['axis', 'vertical'],
      ['position', 0.2],
      ['color', '#3b82f6'],
      ['opacity', 0.4],
      ['thickness', 6],
    ]);
    expect(store().selectedBarId).toBe(bars[0].id);

    await vi.advanceTimersByTimeAsync(499);
    expect(saves()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves()).toEqual([
      {
        projectId: 'proj-1',
        annotation: {
          version: 1,
          pattern_id: 'pat-9',
          page: 3,
          navigation_bars: bars,
          markup_layer: '[{"type":"text","id":"t","x":0,"y":0,"normalized":true,"text":"a","color":"#000000","fontSize":24,"opacity":1}]',
          // The time of sending, not of the change.
          updated_at: '2026-03-01T10:00:05.500Z',
        },
      },
    ]);
  });

  it('adds no bar and sends nothing without a record', async () => {
    store().setProjectId('proj-1');
    store().addNavBar('horizontal');
    store().deleteNavBar('nav-1');
    store().updateNavBar(makeBar());
    await vi.advanceTimersByTimeAsync(2000);
    expect(store().annotation).toBeNull();
    expect(store().selectedBarId).toBeNull();
    expect(bridge.names()).toEqual([]);
  });

  it('coalesces changes less than 500 ms apart into one save after the last, carrying all of them', async () => {
    loadPage(makePage({ navigation_bars: [makeBar({ id: 'a' })] }));
    store().addNavBar('horizontal');
    await vi.advanceTimersByTimeAsync(300);
    store().updateNavBar(makeBar({ id: 'a', position: 0.9 }));
    store().scheduleSave();
    await vi.advanceTimersByTimeAsync(300);
    store().setShapes([{ type: 'line', id: 'l', points: [0, 0, 1, 1], normalized: true, color: '#000000', strokeWidth: 3, opacity: 1 }]);
    store().scheduleSave();
    await vi.advanceTimersByTimeAsync(499);
    expect(saves()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves()).toHaveLength(1);
    const sent = saves()[0].annotation;
    expect(sent.navigation_bars.map((bar) => [bar.axis, bar.position])).toEqual([
      ['horizontal', 0.9],
      ['horizontal', 0.2],
    ]);
    expect(JSON.parse(sent.markup_layer)).toHaveLength(1);
    expect(sent.updated_at).toBe('2026-03-01T10:00:01.100Z');
  });

  it('replaces a bar in place, keeps other keys of the record and ignores unknown ids', () => {
    const page = { ...makePage({ navigation_bars: [makeBar({ id: 'a' }), makeBar({ id: 'b' })] }), note: 'kept' };
    loadPage(page);
    store().updateNavBar(makeBar({ id: 'a', color: '#000000' }));
    store().updateNavBar(makeBar({ id: 'zzz', color: '#ffffff' }));
    expect(store().annotation!.navigation_bars.map((bar) => [bar.id, bar.color])).toEqual([
      ['a', '#000000'],
      ['b', '#3b82f6'],
    ]);
    expect(store().annotation).toMatchObject({ note: 'kept' });
  });

  it.each([
    ['the selected bar', 'a', null],
    ['another bar', 'b', 'a'],
  ])('deleting %s leaves the selection %s and schedules a save', async (_name, deleted, selection) => {
    loadPage(makePage({ navigation_bars: [makeBar({ id: 'a' }), makeBar({ id: 'b' })] }));
    store().setSelectedBarId('a');
    store().deleteNavBar(deleted);
    expect(store().selectedBarId).toBe(selection);
    expect(store().annotation!.navigation_bars.map((bar) => bar.id)).toEqual(['a', 'b'].filter((id) => id !== deleted));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(1);
  });

  it('clears the bar selection on every tool choice, also the current tool', () => {
    for (const tool of ['navigate', 'draw', 'navigate'] as const) {
      store().setSelectedBarId('a');
      store().setTool(tool);
      expect(store()).toMatchObject({ tool, selectedBarId: null });
    }
  });

  it('installs a record with its shapes and no selection', () => {
    store().setSelectedBarId('a');
    store().setAnnotation(makePage({ markup_layer: '[{"type":"line","id":"l"}]' }));
    expect(store().shapes).toEqual([{ type: 'line', id: 'l' }]);
    expect(store().selectedBarId).toBeNull();
    store().setAnnotation(makePage({ markup_layer: '{"not":"a list"}' }));
    expect(store().shapes).toEqual([]);
    store().setAnnotation(null);
    expect(store()).toMatchObject({ annotation: null, shapes: [] });
  });

  it('replaces an unreadable stored layer with the list in use at the next save', async () => {
    loadPage(makePage({ markup_layer: 'not json' }));
    store().addNavBar('horizontal');
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()[0].annotation.markup_layer).toBe('[]');
  });

  it('clearAnnotation sends a pending save at once and keeps the project and drawing settings', () => {
    loadPage(makePage({ page: 4 }));
    store().setTool('draw');
    store().setStrokeColor('#000000');
    store().setStrokeWidth(9);
    store().setFontSize(48);
    store().setToolOpacity(0.5);
    store().setAnnotationsOpen(true);
    store().addNavBar('horizontal');

    store().clearAnnotation();
    expect(saves()).toHaveLength(1);
    expect(saves()[0].annotation.page).toBe(4);
    expect(store()).toMatchObject({
      annotation: null,
      shapes: [],
      tool: 'navigate',
      annotationsOpen: false,
      selectedBarId: null,
      projectId: 'proj-1',
      strokeColor: '#000000',
      strokeWidth: 9,
      fontSize: 48,
      toolOpacity: 0.5,
    });
    vi.advanceTimersByTime(1000);
    expect(saves()).toHaveLength(1);
  });

  it('sends nothing without a project id', async () => {
    store().setAnnotation(makePage());
    store().addNavBar('horizontal');
    await vi.advanceTimersByTimeAsync(500);
    expect(saves()).toHaveLength(0);
  });

  it('writes a failed save to the console only and does not retry', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('save_annotations', 'IO error: disk full');
    loadPage();
    store().addNavBar('horizontal');
    await vi.advanceTimersByTimeAsync(500);
    expect(error).toHaveBeenCalledWith(expect.any(String), 'IO error: disk full');
    await vi.advanceTimersByTimeAsync(5000);
    expect(saves()).toHaveLength(1);
    expect(store().annotation!.navigation_bars).toHaveLength(1);
  });

  it('sends a pending save when the window closes, and nothing when none is pending', async () => {
    await flushAll();
    expect(saves()).toHaveLength(0);
    loadPage();
    store().addNavBar('horizontal');
    await flushAll();
    expect(saves()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves()).toHaveLength(1);
  });
});

describe('makeNavBarId', () => {
  it('is "nav-", the time in milliseconds, "-" and up to five base-36 characters', () => {
    expect(makeNavBarId()).toMatch(/^nav-1772359200000-[0-9a-z]{0,5}$/);
  });
});
