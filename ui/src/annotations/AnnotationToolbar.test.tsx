import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { NavigationBar } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { recordAnnotationSaves } from '../testing/annotationSaves';
import { makeBar, makePage } from './testing/annotationFixtures';
import { AnnotationToolbar, MARKUP_COLORS } from './AnnotationToolbar';
import { useAnnotationStore } from './annotationStore';

const store = () => useAnnotationStore.getState();
const saves = recordAnnotationSaves({ clock: { toFake: ['setTimeout', 'clearTimeout'] } });

// Clicks go through fireEvent: user-event waits on a timer of its own, which the fake clock holds.
const user = { click: async (element: HTMLElement) => fireEvent.click(element) };

function setup() {
  render(<AnnotationToolbar />);
  return user;
}

function loadBars(...bars: ReturnType<typeof makeBar>[]) {
  act(() => {
    store().setProjectId('proj-1');
    store().setAnnotation(makePage({ navigation_bars: bars }));
  });
}

const selectBar = (id: string) => act(() => store().setSelectedBarId(id));
const slider = (name: string) => screen.getByRole('slider', { name }) as HTMLInputElement;
const toolButtons = () => ['Highlight', 'Draw', 'Text', 'Erase'].map((name) => screen.getByRole('button', { name }));

describe('AnnotationToolbar', () => {
  it('shows the four tools, the current one pressed, and clears the bar selection on every click', async () => {
    const user = setup();
    expect(toolButtons().map((b) => b.getAttribute('aria-pressed'))).toEqual(['true', 'false', 'false', 'false']);
    selectBar('nav-a');
    await user.click(screen.getByRole('button', { name: 'Highlight' }));
    expect(store().selectedBarId).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Erase' }));
    expect(store().tool).toBe('erase');
    expect(toolButtons().map((b) => b.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'false', 'true']);
    // Erase has nothing beyond the tool buttons.
    expect(within(screen.getByRole('toolbar')).getAllByRole('button')).toHaveLength(4);
    expect(screen.queryAllByRole('slider')).toHaveLength(0);
  });

  it('while the page\'s markup can\'t be read, goes back to Highlight and takes no drawing tool', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    loadBars();
    const user = setup();
    await user.click(screen.getByRole('button', { name: 'Draw' }));
    const bridge = installFakeBridge({ get_annotations: () => Promise.reject('JSON error: expected value at line 1 column 1') });
    await act(async () => store().loadPage('pat-1', 3, 'proj-1'));
    expect(store().tool).toBe('navigate');
    act(() => store().setTool('draw'));
    expect(store().tool).toBe('navigate');

    // Read at last, the page takes them again.
    bridge.on('get_annotations', () => makePage({ page: 3 }));
    await act(async () => store().retryPage());
    await user.click(screen.getByRole('button', { name: 'Draw' }));
    expect(store().tool).toBe('draw');
    bridge.uninstall();
  });

  it('with Highlight hints until a bar is selected, then edits that bar', async () => {
    // Stored in capitals, as a file edited elsewhere may have it.
    loadBars(makeBar({ id: 'nav-a', color: '#EF4444', opacity: 0.4, thickness: 10 }));
    const user = setup();
    expect(screen.getByText('Click a bar to edit')).toBeInTheDocument();
    expect(screen.queryByRole('slider')).toBeNull();

    selectBar('nav-a');
    expect(screen.queryByText('Click a bar to edit')).toBeNull();
    expect(screen.getByRole('button', { name: '#ef4444' })).toHaveAttribute('aria-pressed', 'true');
    expect(slider('Size').value).toBe('10');
    expect(slider('α').value).toBe('40');
    expect(screen.getByRole('button', { name: 'Remove' }).textContent).toBe(' Remove');

    await user.click(screen.getByRole('button', { name: '#000000' }));
    fireEvent.change(slider('Size'), { target: { value: '25' } });
    fireEvent.change(slider('α'), { target: { value: '70' } });
    expect(store().annotation!.navigation_bars[0]).toMatchObject({ color: '#000000', thickness: 25, opacity: 0.7 });
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saves()).toHaveLength(1);
  });

  it('adds bars with Horizontal and Vertical, selecting each and saving', async () => {
    loadBars();
    const user = setup();
    await user.click(screen.getByRole('button', { name: 'Horizontal' }));
    await user.click(screen.getByRole('button', { name: 'Vertical' }));
    const bars = store().annotation!.navigation_bars;
    expect(bars.map((bar) => bar.axis)).toEqual(['horizontal', 'vertical']);
    expect(store().selectedBarId).toBe(bars[1].id);
    expect(slider('Size').value).toBe('6');
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saves()).toHaveLength(1);
  });

  it('adds nothing without a record, and the hint stays', async () => {
    const user = setup();
    await user.click(screen.getByRole('button', { name: 'Horizontal' }));
    expect(store().annotation).toBeNull();
    expect(screen.getByText('Click a bar to edit')).toBeInTheDocument();
  });

  it.each([
    ['opacity 0.95 at the end of its slider; moving it sets at most 0.9', { opacity: 0.95 }, 'α', '90', '90', { opacity: 0.9 }],
    ['a missing thickness as 6', { thickness: undefined }, 'Size', '6', '8', { thickness: 8 }],
    ['a thickness from the handle at the nearest step, kept until moved', { thickness: 7.4 }, 'Size', '7', '9', { thickness: 9 }],
  ] as [string, Partial<NavigationBar>, string, string, string, Partial<NavigationBar>][])('shows %s', (_name, fields, name, shown, moved, after) => {
    const bar = makeBar({ id: 'nav-a', ...fields });
    if (fields.thickness === undefined) delete (bar as Partial<NavigationBar>).thickness;
    loadBars(bar);
    setup();
    selectBar('nav-a');
    expect(slider(name).value).toBe(shown);
    expect(store().annotation!.navigation_bars[0]).toEqual(bar);
    fireEvent.change(slider(name), { target: { value: moved } });
    expect(store().annotation!.navigation_bars[0]).toMatchObject(after);
  });

  it('Remove deletes the selected bar, clears the selection and schedules one save', async () => {
    loadBars(makeBar({ id: 'nav-a' }), makeBar({ id: 'nav-b' }));
    const user = setup();
    selectBar('nav-b');
    await user.click(screen.getByRole('button', { name: 'Remove' }));
    expect(store().annotation!.navigation_bars.map((bar) => bar.id)).toEqual(['nav-a']);
    expect(store().selectedBarId).toBeNull();
    expect(screen.getByText('Click a bar to edit')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(saves()).toHaveLength(1);
  });

  it('with Draw offers the twelve colours, the default eleventh and marked, a width and an opacity', async () => {
    loadBars();
    const user = setup();
    await user.click(screen.getByRole('button', { name: 'Draw' }));
    const swatches = MARKUP_COLORS.map((color) => screen.getByRole('button', { name: color }));
    expect(swatches.map((s) => s.getAttribute('title'))).toEqual(MARKUP_COLORS);
    expect(MARKUP_COLORS[10]).toBe('#c2723a');
    expect(swatches.filter((s) => s.getAttribute('aria-pressed') === 'true')).toEqual([swatches[10]]);
    expect(slider('W')).toHaveAttribute('min', '1');
    expect(slider('W')).toHaveAttribute('max', '20');

    await user.click(swatches[4]);
    fireEvent.change(slider('W'), { target: { value: '12' } });
    fireEvent.change(slider('α'), { target: { value: '35' } });
    expect(store()).toMatchObject({ strokeColor: '#3b82f6', strokeWidth: 12, toolOpacity: 0.35 });
    expect(screen.getByText('12')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(saves()).toHaveLength(0);
  });

  it('with Text sets the font size from 12 to 96', async () => {
    const user = setup();
    await user.click(screen.getByRole('button', { name: 'Text' }));
    expect(slider('Size')).toHaveAttribute('min', '12');
    expect(slider('Size')).toHaveAttribute('max', '96');
    expect(slider('Size').value).toBe('24');
    fireEvent.change(slider('Size'), { target: { value: '48' } });
    expect(store().fontSize).toBe(48);
    expect(slider('α')).toHaveAttribute('max', '100');
  });
});
