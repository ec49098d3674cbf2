import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter } from './testing/fakeCounters';
import type { SubcounterCardProps } from './SubcounterCard';

// Every time a card is drawn, by sub-counter id.
const drawn: string[] = [];

vi.mock('./SubcounterCard', async (importOriginal) => {
  const real = await importOriginal<typeof import('./SubcounterCard')>();
  return {
    SubcounterCard: (props: SubcounterCardProps) => {
      drawn.push(props.subcounter.id);
      return <real.SubcounterCard {...props} />;
    },
  };
});

beforeEach(resetPage);

const card = (label: string) => screen.getByText(label).closest('[data-sc-id]') as HTMLElement;
const cardRow = (label: string) =>
  within(card(label)).getByRole('button', { name: 'Decrement subcounter' }).nextElementSibling!.textContent;

// A (linked) follows the main counter; B and C do not.
it.each([
  { action: 'a step of the main counter', press: () => screen.getByRole('button', { name: 'Increment' }), redrawn: ['a'], rows: ['2', '1', '1'] },
  { action: "a step of B's card", press: () => within(card('B')).getByRole('button', { name: 'Increment subcounter' }), redrawn: ['b'], rows: ['1', '2', '1'] },
  { action: "C's link toggle", press: () => within(card('C')).getByRole('button', { name: 'Link' }), redrawn: ['c'], rows: ['1', '1', '1'] },
])('after $action only the cards whose record changed are drawn again', async ({ press, redrawn, rows }) => {
  const user = userEvent.setup();
  const fake = createFakeCounters({
    p1: makeCounters({
      subcounters: [
        makeSubcounter({ id: 'a', label: 'A', is_linked: true, sort_order: 0 }),
        makeSubcounter({ id: 'b', label: 'B', sort_order: 1 }),
        makeSubcounter({ id: 'c', label: 'C', sort_order: 2 }),
      ],
    }),
  });
  const bridge = installFakeBridge(fake.handlers);
  render(<CountersPanel projectId="p1" />);
  await screen.findByText('C');
  drawn.length = 0;

  await user.click(press());
  await waitFor(() => expect(bridge.calls).toHaveLength(2));
  await waitFor(() => expect(['A', 'B', 'C'].map(cardRow)).toEqual(rows));
  expect([...new Set(drawn)]).toEqual(redrawn);
});
