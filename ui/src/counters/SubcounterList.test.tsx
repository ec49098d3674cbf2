import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CounterFile, Subcounter } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { useCounterStore } from './counterStore';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter } from './testing/fakeCounters';
import { stackCards, unstackCards } from './testing/cardLayout';

// Cards are laid out 50 px apart, 40 px high, in document order: middles at 20, 70, 120, ...
const capture = vi.fn();

beforeEach(() => {
  resetPage();
  capture.mockReset();
  stackCards(capture);
});
afterEach(unstackCards);

const subs = (...rows: [id: string, order: number, archived?: boolean][]): Subcounter[] =>
  rows.map(([id, sort_order, is_archived = false]) => makeSubcounter({ id, label: id.toUpperCase(), sort_order, is_archived }));

function shownLabels(): string[] {
  return [...document.querySelectorAll('[data-sc-id]')].map((el) => el.getAttribute('data-sc-id')!);
}

function container(): HTMLElement {
  return document.querySelector('[data-sc-id]')!.parentElement as HTMLElement;
}

async function setup(file: CounterFile) {
  const fake = createFakeCounters({ p1: file });
  const bridge = installFakeBridge(fake.handlers);
  render(<CountersPanel projectId="p1" />);
  await screen.findByText('Main Row');
  return { fake, bridge };
}

function press(id: string, clientY: number) {
  const card = document.querySelector(`[data-sc-id="${id}"]`) as HTMLElement;
  fireEvent.pointerDown(within(card).getByRole('button', { name: 'Drag to reorder' }), { pointerId: 7, clientY });
}
const move = (clientY: number) => fireEvent.pointerMove(container(), { pointerId: 7, clientY });

describe('SubcounterList', () => {
  it('shows the cards by sort order, stable for equal orders, archived ones last and on request', async () => {
    const user = userEvent.setup();
    await setup(makeCounters({ subcounters: subs(['a', 2], ['b', 0, true], ['c', 1], ['d', 1], ['e', -1, true]) }));
    expect(shownLabels()).toEqual(['c', 'd', 'a']);
    await user.click(screen.getByRole('button', { name: 'Show archived (2)' }));
    expect(shownLabels()).toEqual(['c', 'd', 'a', 'e', 'b']);
    await user.click(screen.getByRole('button', { name: 'Hide archived' }));
    expect(shownLabels()).toEqual(['c', 'd', 'a']);
  });

  it('offers neither archive button without archived sub-counters', async () => {
    await setup(makeCounters({ subcounters: subs(['a', 0]) }));
    expect(screen.queryByRole('button', { name: /Show archived|Hide archived/ })).toBeNull();
  });

  it('drags the second of three cards to the top: live order, two calls in new order, then the answer', async () => {
    const { bridge, fake } = await setup(makeCounters({ subcounters: subs(['a', 0], ['b', 1], ['c', 2]) }));
    press('b', 70);
    expect(capture).toHaveBeenCalledWith(7);
    expect(capture.mock.contexts[0]).toBe(container());
    expect(document.querySelector('[data-sc-id="b"]')).toHaveStyle({ opacity: '0.35' });
    move(60);
    expect(shownLabels()).toEqual(['a', 'b', 'c']);
    move(10);
    expect(shownLabels()).toEqual(['b', 'a', 'c']);
    fireEvent.pointerUp(container(), { pointerId: 7 });
    // Shown at once, before any answer.
    expect(shownLabels()).toEqual(['b', 'a', 'c']);
    expect(document.querySelector('[data-sc-id="b"]')).toHaveStyle({ opacity: '1' });
    await waitFor(() => expect(bridge.argsOf('update_subcounter')).toHaveLength(2));
    expect(bridge.argsOf('update_subcounter').map((a) => [(a.subcounter as Subcounter).id, (a.subcounter as Subcounter).sort_order])).toEqual([
      ['b', 0],
      ['a', 1],
    ]);
    await waitFor(() => expect(useCounterStore.getState().counters).toEqual(fake.file('p1')));
    expect(shownLabels()).toEqual(['b', 'a', 'c']);
  });

  it('moves a card last when the pointer is below every middle, and sends nothing when dropped where it started', async () => {
    const { bridge } = await setup(makeCounters({ subcounters: subs(['a', 0], ['b', 1], ['c', 2]) }));
    press('a', 20);
    move(500);
    expect(shownLabels()).toEqual(['b', 'c', 'a']);
    move(5);
    expect(shownLabels()).toEqual(['a', 'b', 'c']);
    const before = useCounterStore.getState().counters;
    fireEvent.pointerCancel(container(), { pointerId: 7 });
    await act(async () => {});
    expect(bridge.names()).toEqual(['get_counters']);
    expect(useCounterStore.getState().counters).toBe(before);
  });

  it('stores 0, 1, 2 for the shown cards when the first two are archived and hidden', async () => {
    const { bridge, fake } = await setup(makeCounters({ subcounters: subs(['a', 0, true], ['b', 1, true], ['c', 2], ['d', 3], ['e', 4]) }));
    expect(shownLabels()).toEqual(['c', 'd', 'e']);
    press('e', 120);
    move(60);
    expect(shownLabels()).toEqual(['c', 'e', 'd']);
    fireEvent.pointerUp(container(), { pointerId: 7 });
    await waitFor(() => expect(bridge.argsOf('update_subcounter')).toHaveLength(3));
    await waitFor(() => expect(useCounterStore.getState().counters).toEqual(fake.file('p1')));
    const orders = Object.fromEntries(fake.file('p1').subcounters.map((s) => [s.id, s.sort_order]));
    expect(orders).toEqual({ a: 0, b: 1, c: 0, e: 1, d: 2 });
    expect(shownLabels()).toEqual(['c', 'e', 'd']);
  });

  it('puts a dragged archived card back among the archived ones, its order still stored', async () => {
    const user = userEvent.setup();
    const { bridge } = await setup(makeCounters({ subcounters: subs(['a', 0], ['b', 1], ['x', 2, true]) }));
    await user.click(screen.getByRole('button', { name: 'Show archived (1)' }));
    press('x', 120);
    move(10);
    expect(shownLabels()).toEqual(['x', 'a', 'b']);
    fireEvent.pointerUp(container(), { pointerId: 7 });
    expect(shownLabels()).toEqual(['a', 'b', 'x']);
    await waitFor(() => expect(bridge.argsOf('update_subcounter')).toHaveLength(3));
    expect(bridge.argsOf('update_subcounter').map((a) => (a.subcounter as Subcounter).id)).toEqual(['x', 'a', 'b']);
  });

  it('keeps the dropped order when the last call fails and still sends the rest after a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge, fake } = await setup(makeCounters({ subcounters: subs(['a', 0], ['b', 1], ['c', 2]) }));
    let calls = 0;
    bridge.on('update_subcounter', (args) => {
      calls += 1;
      if (calls === 1) throw 'IO error: busy';
      if (calls === 3) throw 'IO error: gone';
      return fake.handlers.update_subcounter!(args);
    });
    press('c', 120);
    move(10);
    fireEvent.pointerUp(container(), { pointerId: 7 });
    await waitFor(() => expect(calls).toBe(3));
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    const shown = useCounterStore.getState().counters!.subcounters.map((s) => [s.id, s.sort_order]);
    expect(shown).toEqual([['a', 1], ['b', 2], ['c', 0]]);
    expect(shownLabels()).toEqual(['c', 'a', 'b']);
  });

  it('a press elsewhere on a card starts no drag, and a click on the label opens the dialog', async () => {
    const user = userEvent.setup();
    const { bridge } = await setup(makeCounters({ subcounters: subs(['a', 0], ['b', 1]) }));
    fireEvent.pointerDown(screen.getByText('A'), { pointerId: 7, clientY: 20 });
    move(500);
    expect(shownLabels()).toEqual(['a', 'b']);
    expect(capture).not.toHaveBeenCalled();
    await user.click(screen.getByText('A'));
    expect(screen.getByRole('dialog', { name: 'Edit subcounter' })).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(bridge.names()).toEqual(['get_counters']);
  });
});
