import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Subcounter } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { useProjectStore } from '../stores/projectStore';
import { resetPage } from '../testing/resetStores';
import { initialCounterState, useCounterStore } from './counterStore';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter, slowCounters } from './testing/fakeCounters';
import { stackCards, unstackCards } from './testing/cardLayout';

beforeEach(() => {
  resetPage();
  stackCards();
});
afterEach(() => {
  unstackCards();
  vi.restoreAllMocks();
});

// The counters of the open project, as the project screen shows them.
function OpenProject() {
  const id = useProjectStore((s) => s.activeProjectId);
  return id === null ? null : <CountersPanel projectId={id} />;
}

const cardOf = (id: string) => document.querySelector(`[data-sc-id="${id}"]`) as HTMLElement;

// "a" wraps its range on the step that is on its way (row 2 → 1, one repeat more); the records
// sent after it must carry that.
const subcounters = [
  makeSubcounter({ id: 'a', label: 'Sleeve', sort_order: 0, current_row: 2, repeat_start: 1, repeat_end: 2, show_repeat_info: true }),
  makeSubcounter({ id: 'b', label: 'Cuff', sort_order: 1 }),
  makeSubcounter({ id: 'c', label: 'Collar', sort_order: 2 }),
];

type User = ReturnType<typeof userEvent.setup>;

const edits: { edit: string; make: (user: User) => Promise<void>; sent: [string, Partial<Subcounter>][] }[] = [
  {
    edit: 'a new order of three',
    make: async () => {
      const handle = within(cardOf('c')).getByRole('button', { name: 'Drag to reorder' });
      fireEvent.pointerDown(handle, { pointerId: 7, clientY: 120 });
      fireEvent.pointerMove(cardOf('c').parentElement!, { pointerId: 7, clientY: 10 });
      fireEvent.pointerUp(cardOf('c').parentElement!, { pointerId: 7 });
      expect(screen.getAllByText(/Sleeve|Cuff|Collar/).map((el) => el.textContent)).toEqual(['Collar', 'Sleeve', 'Cuff']);
    },
    sent: [
      ['c', { sort_order: 0, label: 'Collar' }],
      ['a', { sort_order: 1, label: 'Sleeve', repeat_count: 1 }],
      ['b', { sort_order: 2, label: 'Cuff' }],
    ],
  },
  {
    edit: 'a dialog save closed while it reads Saving…',
    make: async (user) => {
      await user.click(screen.getByText('Sleeve'));
      const dialog = screen.getByRole('dialog', { name: 'Edit subcounter' });
      await user.clear(within(dialog).getByLabelText('Label'));
      await user.type(within(dialog).getByLabelText('Label'), 'Left sleeve');
      await user.click(within(dialog).getByRole('button', { name: 'Save' }));
      expect(within(dialog).getByRole('button', { name: 'Saving…' })).toBeDisabled();
      await user.keyboard('{Escape}');
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    },
    sent: [['a', { sort_order: 0, label: 'Left sleeve', repeat_count: 1 }]],
  },
];

const ways = [
  { way: 'back to the list', next: null },
  { way: 'opening another', next: 'p2' },
];

describe('counter edits waiting when the project is left', () => {
  it.each(edits.flatMap((e) => ways.map((w) => ({ ...e, ...w }))))(
    '$edit, then $way: every edit is stored, built on the answer before it, and then nothing more is sent',
    async ({ make, sent, next }) => {
      const errors = vi.spyOn(console, 'error');
      const fake = createFakeCounters({ p1: makeCounters({ subcounters }), p2: makeCounters({ main: { current_row: 9 } }) });
      const disk = slowCounters(fake);
      const bridge = installFakeBridge(disk.handlers);
      const answerNext = () => act(async () => disk.answerNext());
      const user = userEvent.setup();
      useProjectStore.setState({ activeProjectId: 'p1' });
      render(<OpenProject />);
      await screen.findByText('Sleeve');

      // A step still on its way when the edit is made.
      fireEvent.click(within(cardOf('a')).getByRole('button', { name: 'Increment subcounter' }));
      await make(user);
      act(() => useProjectStore.getState().setActiveProject(next));

      // Let each write answer in turn; every waiting edit goes out after the one before.
      await answerNext();
      for (let i = 1; i <= sent.length; i++) {
        await waitFor(() => expect(bridge.argsOf('update_subcounter')).toHaveLength(i));
        expect(disk.waiting()).toBe(1);
        await answerNext();
      }
      await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(disk.waiting()).toBe(0);

      const updates = bridge.argsOf('update_subcounter').map((a) => a.subcounter as Subcounter);
      expect(updates.map((s) => s.id)).toEqual(sent.map(([id]) => id));
      sent.forEach(([id, fields], i) => expect(updates[i], id).toMatchObject(fields));
      const stored = Object.fromEntries(fake.file('p1').subcounters.map((s) => [s.id, s]));
      for (const [id, fields] of sent) expect(stored[id], id).toMatchObject(fields);
      expect(stored.a).toMatchObject({ current_row: 1, repeat_count: 1 });
      expect(bridge.argsOf('update_subcounter').every((a) => a.projectId === 'p1')).toBe(true);
      expect(errors).not.toHaveBeenCalled();

      // Nothing more went out for the closed project, and none of its answers reached the screen.
      expect(bridge.names().filter((n) => n !== 'get_counters')).toEqual(['increment_subcounter', ...sent.map(() => 'update_subcounter')]);
      if (next === null) expect(useCounterStore.getState()).toMatchObject(initialCounterState);
      else expect(useCounterStore.getState()).toMatchObject({ projectId: 'p2', counters: fake.file('p2') });
    },
  );
});
