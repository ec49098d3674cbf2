import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Subcounter } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { useCounterStore } from './counterStore';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter, slowCounters } from './testing/fakeCounters';
import { stackCards, unstackCards } from './testing/cardLayout';

beforeEach(() => {
  resetPage();
  stackCards();
});
afterEach(unstackCards);

type Send = (user: ReturnType<typeof userEvent.setup>) => Promise<void>;

const cardOf = (id: string) => document.querySelector(`[data-sc-id="${id}"]`) as HTMLElement;

// Each way the page sends a whole sub-counter record, started while a step of that sub-counter
// is on its way: the step wraps the range (row 2 → 1) and raises the repeat count to 1.
const sends: [string, Send][] = [
  ['the link toggle', async (user) => user.click(within(cardOf('cable')).getByRole('button', { name: 'Link' }))],
  [
    'the edit dialog',
    async (user) => {
      await user.click(screen.getByText('Cable'));
      const dialog = screen.getByRole('dialog', { name: 'Edit subcounter' });
      await user.click(within(dialog).getByLabelText('Link to main counter'));
      await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    },
  ],
  [
    'a drop',
    async () => {
      const handle = within(cardOf('cable')).getByRole('button', { name: 'Drag to reorder' });
      fireEvent.pointerDown(handle, { pointerId: 7, clientY: 70 });
      const list = cardOf('cable').parentElement!;
      fireEvent.pointerMove(list, { pointerId: 7, clientY: 10 });
      fireEvent.pointerUp(list, { pointerId: 7 });
    },
  ],
];

describe('sub-counter records', () => {
  it.each(sends)('%s sends the record as it stands once a step on its way has answered', async (_case, send) => {
    const cable = makeSubcounter({ id: 'cable', label: 'Cable', sort_order: 1, current_row: 2, repeat_start: 1, repeat_end: 2, show_repeat_info: true });
    const fake = createFakeCounters({ p1: makeCounters({ subcounters: [makeSubcounter({ id: 'a', label: 'A' }), cable] }) });
    let answerStep = () => {};
    // The native side applies the step at once; only its answer is slow.
    const bridge = installFakeBridge({
      ...fake.handlers,
      increment_subcounter: (args) => {
        const answer = fake.handlers.increment_subcounter!(args);
        return new Promise((resolve) => (answerStep = () => resolve(answer)));
      },
    });
    const user = userEvent.setup();
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Cable');
    fireEvent.click(within(cardOf('cable')).getByRole('button', { name: 'Increment subcounter' }));
    await send(user);
    await act(async () => answerStep());
    await waitFor(() => expect(bridge.argsOf('update_subcounter').length).toBeGreaterThan(0));
    await waitFor(() => expect(useCounterStore.getState().counters).toEqual(fake.file('p1')));
    const sent = bridge.argsOf('update_subcounter').map((a) => a.subcounter as Subcounter).filter((s) => s.id === 'cable');
    expect(sent.map((s) => s.repeat_count)).toEqual([1]);
    expect(fake.file('p1').subcounters.find((s) => s.id === 'cable')).toMatchObject({ current_row: 1, repeat_count: 1 });
    expect(within(cardOf('cable')).getByText('×1')).toBeInTheDocument();
  });

  it('edits waiting together are built one on the answer of the other', async () => {
    const cable = makeSubcounter({ id: 'cable', label: 'Cable', current_row: 2, repeat_start: 1, repeat_end: 2, show_repeat_info: true });
    const fake = createFakeCounters({ p1: makeCounters({ subcounters: [cable] }) });
    const disk = slowCounters(fake);
    const bridge = installFakeBridge(disk.handlers);
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Cable');
    fireEvent.click(within(cardOf('cable')).getByRole('button', { name: 'Increment subcounter' }));
    const { updateSubcounter } = useCounterStore.getState();
    const edits = [
      updateSubcounter('p1', 'cable', { label: 'Left cable' }),
      updateSubcounter('p1', 'cable', { is_linked: true }),
      updateSubcounter('p1', 'cable', { color: '#aa3355' }),
    ];
    for (let answered = 0; answered <= edits.length; answered++) {
      await waitFor(() => expect(disk.waiting()).toBe(1));
      await act(async () => disk.answerNext());
    }
    await act(async () => Promise.all(edits));
    expect(bridge.argsOf('update_subcounter')).toHaveLength(3);
    expect(fake.file('p1').subcounters[0]).toMatchObject({
      label: 'Left cable',
      is_linked: true,
      color: '#aa3355',
      current_row: 1,
      repeat_count: 1,
    });
  });

  // a, b, c; a step on its way, c dropped above a (c, a, b), and a link toggled after c's row of the
  // drop was sent: on c, whose row is out, or on b, whose row still waits.
  it.each([
    { stepped: 'c', edited: 'c' },
    { stepped: 'c', edited: 'b' },
    { stepped: 'b', edited: 'c' },
    { stepped: 'b', edited: 'b' },
  ])('a drop behind a step of $stepped, with $edited linked meanwhile, keeps the new order on screen and on disk', async ({ stepped, edited }) => {
    const errors = vi.spyOn(console, 'error');
    const ids = ['a', 'b', 'c'];
    const fake = createFakeCounters({ p1: makeCounters({ subcounters: ids.map((id, i) => makeSubcounter({ id, sort_order: i })) }) });
    const disk = slowCounters(fake);
    const bridge = installFakeBridge(disk.handlers);
    const shown = () => [...document.querySelectorAll('[data-sc-id]')].map((el) => el.getAttribute('data-sc-id'));
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('C');

    fireEvent.click(within(cardOf(stepped)).getByRole('button', { name: 'Increment subcounter' }));
    fireEvent.pointerDown(within(cardOf('c')).getByRole('button', { name: 'Drag to reorder' }), { pointerId: 7, clientY: 120 });
    fireEvent.pointerMove(cardOf('c').parentElement!, { pointerId: 7, clientY: 10 });
    fireEvent.pointerUp(cardOf('c').parentElement!, { pointerId: 7 });
    expect(shown()).toEqual(['c', 'a', 'b']);

    await act(async () => disk.answerNext());
    await waitFor(() => expect(bridge.argsOf('update_subcounter')).toHaveLength(1));
    expect(shown()).toEqual(['c', 'a', 'b']);
    fireEvent.click(within(cardOf(edited)).getByRole('button', { name: 'Link' }));

    // Every answer in turn; the screen keeps the dropped order throughout.
    for (;;) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(shown()).toEqual(['c', 'a', 'b']);
      if (disk.waiting() === 0) break;
      await act(async () => disk.answerNext());
    }

    const stored = fake.file('p1');
    expect(Object.fromEntries(stored.subcounters.map((s) => [s.id, s.sort_order]))).toEqual({ c: 0, a: 1, b: 2 });
    expect(stored.subcounters.filter((s) => s.is_linked).map((s) => s.id)).toEqual([edited]);
    expect(stored.subcounters.map((s) => [s.id, s.current_row])).toEqual(ids.map((id) => [id, id === stepped ? 2 : 1]));
    expect(useCounterStore.getState().counters).toEqual(stored);
    expect(errors).not.toHaveBeenCalled();
  });

  it('drops an answer for a project that is no longer on show', async () => {
    const fake = createFakeCounters({ p1: makeCounters({ main: { current_row: 4 } }), p2: makeCounters({ main: { current_row: 9 } }) });
    let answerStep = () => {};
    installFakeBridge({
      ...fake.handlers,
      increment_main: (args) => {
        const answer = fake.handlers.increment_main!(args);
        return new Promise((resolve) => (answerStep = () => resolve(answer)));
      },
    });
    const view = render(<CountersPanel projectId="p1" />);
    await screen.findByText('4');
    fireEvent.click(screen.getByRole('button', { name: 'Increment' }));
    view.rerender(<CountersPanel projectId="p2" />);
    await screen.findByText('9');
    await act(async () => answerStep());
    expect(screen.getByText('9')).toBeInTheDocument();
    expect(useCounterStore.getState().counters?.main.current_row).toBe(9);
  });
});
