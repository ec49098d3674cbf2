import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { nextZoomStep, previousZoomStep, readStoredZoom, useInterfaceZoom } from './interfaceZoom';
import { handleShortcut } from './shortcuts';

beforeEach(resetPage);

describe('stored zoom', () => {
  it.each([
    [null, 1],
    ['', 1],
    ['abc', 1],
    ['1.3', 1.3],
    ['  2.5px', 2.5],
    ['0.875', 0.875],
  ])('"%s" reads as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('pwk:zoom', stored);
    expect(readStoredZoom()).toBe(expected);
  });
});

describe('zoom steps', () => {
  it.each([
    [1, 1.125, 0.875],
    [1.3, 1.5, 1.25],
    [3, 3, 2.5],
    [4, 4, 3],
    [0.75, 0.875, 0.75],
    [0.5, 0.75, 0.5],
  ])('from %s: in %s, out %s', (from, zoomedIn, zoomedOut) => {
    expect(nextZoomStep(from)).toBe(zoomedIn);
    expect(previousZoomStep(from)).toBe(zoomedOut);
  });
});

describe('useInterfaceZoom', () => {
  it('applies through the web view and stores the factor in its shortest form', async () => {
    const bridge = installFakeBridge().answer('shell:webview|set_zoom', null);
    const setProperty = vi.spyOn(document.documentElement.style, 'setProperty');
    const { result } = renderHook(() => useInterfaceZoom());
    expect(result.current.zoom).toBe(1);
    expect(localStorage.getItem('pwk:zoom')).toBe('1');
    act(() => result.current.zoomOut());
    expect(localStorage.getItem('pwk:zoom')).toBe('0.875');
    act(() => result.current.zoomIn());
    act(() => result.current.zoomIn());
    expect(localStorage.getItem('pwk:zoom')).toBe('1.125');
    act(() => result.current.resetZoom());
    expect(localStorage.getItem('pwk:zoom')).toBe('1');
    await waitFor(() =>
      expect(bridge.argsOf('shell:webview|set_zoom').map((a) => a.value)).toEqual([1, 0.875, 1, 1.125, 1]),
    );
    // The shell did the zoom, so the CSS property stays untouched.
    expect(setProperty.mock.calls.filter(([name]) => name === 'zoom')).toEqual([]);
  });

  it.each([
    ['no bridge', () => undefined],
    ['a refusing shell', () => installFakeBridge().fail('shell:webview|set_zoom', 'shell:webview|set_zoom not allowed')],
  ])('falls back to the CSS zoom with %s', async (_case, setup) => {
    setup();
    localStorage.setItem('pwk:zoom', '1.3');
    // jsdom's style object drops `zoom`, so watch what is written to it.
    const setProperty = vi.spyOn(document.documentElement.style, 'setProperty');
    const css = () => setProperty.mock.calls.filter(([name]) => name === 'zoom').map(([, value]) => value);
    const { result } = renderHook(() => useInterfaceZoom());
    await waitFor(() => expect(css().at(-1)).toBe('1.3'));
    act(() => result.current.zoomIn());
    await waitFor(() => expect(css().at(-1)).toBe('1.5'));
    expect(localStorage.getItem('pwk:zoom')).toBe('1.5');
  });

  it('keeps its three functions across renders', () => {
    const { result, rerender } = renderHook(() => useInterfaceZoom());
    const first = result.current;
    act(() => result.current.zoomIn());
    rerender();
    expect(result.current.zoomIn).toBe(first.zoomIn);
    expect(result.current.zoomOut).toBe(first.zoomOut);
    expect(result.current.resetZoom).toBe(first.resetZoom);
  });
});

describe('global shortcuts', () => {
  it.each<[string, KeyboardEventInit, string | null]>([
    ['Ctrl =', { ctrlKey: true, key: '=' }, 'zoomIn'],
    ['Ctrl Shift +', { ctrlKey: true, shiftKey: true, key: '+' }, 'zoomIn'],
    ['Ctrl -', { ctrlKey: true, key: '-' }, 'zoomOut'],
    ['Meta 0', { metaKey: true, key: '0' }, 'resetZoom'],
    ['Ctrl Alt ,', { ctrlKey: true, altKey: true, key: ',' }, 'toggleSettings'],
    ['plain =', { key: '=' }, null],
    ['Shift +', { shiftKey: true, key: '+' }, null],
    ['Ctrl s', { ctrlKey: true, key: 's' }, null],
  ])('%s', (_name, init, action) => {
    const actions = { zoomIn: vi.fn(), zoomOut: vi.fn(), resetZoom: vi.fn(), toggleSettings: vi.fn() };
    const event = new KeyboardEvent('keydown', { ...init, cancelable: true });
    handleShortcut(event, actions);
    for (const [name, fn] of Object.entries(actions)) expect(fn).toHaveBeenCalledTimes(name === action ? 1 : 0);
    expect(event.defaultPrevented).toBe(action !== null);
  });
});
