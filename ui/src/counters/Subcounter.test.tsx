import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CounterFile, Subcounter } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { useCounterStore } from './counterStore';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter, slowCounters, type FakeCounters, type SlowCounters } from './testing/fakeCounters';
import { passConfirmDelay } from '../testing/confirmDelay';

beforeEach(resetPage);

type User = ReturnType<typeof userEvent.setup>;

// Lets every held write answer, including those sent after an answer, until none is left.
async function answerAll(disk: ReturnType<typeof slowCounters>) {
  for (;;) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    if (disk.waiting() === 0) return;
    act(() => disk.answerNext());
  }
}

function setup(file: CounterFile = makeCounters()) {
  const fake = createFakeCounters({ p1: file });
  const bridge = installFakeBridge(fake.handlers);
  render(<CountersPanel projectId="p1" />);
  return { fake, bridge };
}

function card(label: string): HTMLElement {
  return screen.getByText(label).closest('[data-sc-id]') as HTMLElement;
}

function cardRow(label: string): string {
  return within(card(label)).getByRole('button', { name: 'Decrement subcounter' }).nextElementSibling!.textContent!;
}

async function addSubcounter(user: ReturnType<typeof userEvent.setup>, label: string, extra?: () => Promise<void>) {
  await user.click(await screen.findByRole('button', { name: '+ Add subcounter' }));
  const dialog = screen.getByRole('dialog', { name: 'Add subcounter' });
  await user.type(within(dialog).getByLabelText('Label'), label);
  await extra?.();
  await user.click(within(dialog).getByRole('button', { name: 'Add' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
}

describe('SubcounterCard', () => {
  it('a sub-counter created with only a label shows row 1, no stripe, "Link" and no repeat count', async () => {
    const user = userEvent.setup();
    const { bridge } = setup();
    await addSubcounter(user, '  Cable  ');
    expect(cardRow('Cable')).toBe('1');
    expect(within(card('Cable')).queryByTestId('color-stripe')).toBeNull();
    expect(within(card('Cable')).getByRole('button', { name: 'Link' })).toHaveAttribute('title', 'Link to main counter');
    expect(card('Cable').textContent).not.toContain('×');
    // Both calls are made, the second with the dialog's (default) values.
    expect(bridge.names().filter((n) => n !== 'get_counters')).toEqual(['add_subcounter', 'update_subcounter']);
    expect(bridge.argsOf('add_subcounter')).toEqual([{ projectId: 'p1', label: 'Cable' }]);
    expect(bridge.argsOf('update_subcounter')[0]!.subcounter).toMatchObject({
      label: 'Cable', color: null, is_linked: false, repeat_start: null, repeat_end: null, is_archived: false, show_repeat_info: false,
    });
  });

  it('steps, types a row and toggles its link, sending the whole record', async () => {
    const user = userEvent.setup();
    const sub = makeSubcounter({ id: 's1', label: 'Sleeve', current_row: 4, repeat_start: 1, repeat_end: 6, repeat_count: 2 });
    const { bridge } = setup(makeCounters({ subcounters: [sub] }));
    await screen.findByText('Sleeve');
    await user.click(within(card('Sleeve')).getByRole('button', { name: 'Increment subcounter' }));
    await waitFor(() => expect(cardRow('Sleeve')).toBe('5'));
    await user.click(within(card('Sleeve')).getByRole('button', { name: 'Decrement subcounter' }));
    await waitFor(() => expect(cardRow('Sleeve')).toBe('4'));
    expect(bridge.argsOf('increment_subcounter')).toEqual([
      { projectId: 'p1', subcounterId: 's1', delta: 1 },
      { projectId: 'p1', subcounterId: 's1', delta: -1 },
    ]);

    // A typed row is set as typed: no wrap into the repeat range.
    await user.click(within(card('Sleeve')).getByText('4'));
    const field = screen.getByRole('textbox', { name: 'Sleeve row' });
    expect(field).toHaveFocus();
    await user.keyboard('9x{Enter}');
    await waitFor(() => expect(cardRow('Sleeve')).toBe('9'));
    expect(bridge.argsOf('set_counter_row')).toEqual([{ projectId: 'p1', counterId: 's1', value: 9 }]);

    await user.click(within(card('Sleeve')).getByRole('button', { name: 'Link' }));
    const unlink = await within(card('Sleeve')).findByRole('button', { name: 'Unlink' });
    expect(unlink).toHaveAttribute('title', 'Unlink from main counter');
    expect(bridge.argsOf('update_subcounter')).toEqual([
      { projectId: 'p1', subcounter: { ...sub, current_row: 9, is_linked: true } },
    ]);
    // Escape closes the edit without sending.
    await user.click(within(card('Sleeve')).getByText('9'));
    await user.keyboard('3{Escape}');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(bridge.argsOf('set_counter_row')).toHaveLength(1);
  });

  it('shows the repeat count, raised by stepping past the end of the range', async () => {
    const user = userEvent.setup();
    setup();
    await addSubcounter(user, 'Cable', async () => {
      expect(screen.queryByLabelText('Show repeat info on card')).toBeNull();
      await user.type(screen.getByLabelText('Repeat to'), '2');
      await user.click(screen.getByLabelText('Show repeat info on card'));
    });
    expect(within(card('Cable')).getByText('×0')).toBeInTheDocument();
    await user.click(within(card('Cable')).getByRole('button', { name: 'Increment subcounter' }));
    await waitFor(() => expect(cardRow('Cable')).toBe('2'));
    await user.click(within(card('Cable')).getByRole('button', { name: 'Increment subcounter' }));
    await waitFor(() => expect(within(card('Cable')).getByText('×1')).toBeInTheDocument());
    expect(cardRow('Cable')).toBe('1');
  });

  it('writes card failures to the console only', async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge } = setup(makeCounters({ subcounters: [makeSubcounter({ id: 's1', label: 'Sleeve' })] }));
    await screen.findByText('Sleeve');
    bridge.fail('increment_subcounter', 'Not found: s1');
    await user.click(within(card('Sleeve')).getByRole('button', { name: 'Increment subcounter' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('[counters]', 'Not found: s1'));
    expect(cardRow('Sleeve')).toBe('1');
  });
});

describe('SubcounterDialog', () => {
  const sleeve = makeSubcounter({ id: 's1', label: 'Sleeve', color: '#22c55e', is_linked: true, repeat_start: 2, repeat_end: 8, show_repeat_info: true, current_row: 5, repeat_count: 3 });
  const collar = makeSubcounter({ id: 's2', label: 'Collar', sort_order: 1 });

  // Sleeve and Collar on a disk that answers only when the test lets it.
  async function onSlowDisk() {
    const fake = createFakeCounters({ p1: makeCounters({ subcounters: [sleeve, collar] }) });
    const disk = slowCounters(fake);
    installFakeBridge(disk.handlers);
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Sleeve');
    return { fake, disk };
  }

  it('opens on the record, and saves every field with the stored row and order kept', async () => {
    const user = userEvent.setup();
    const { bridge } = setup(makeCounters({ subcounters: [sleeve, collar] }));
    await user.click(await screen.findByText('Sleeve'));
    const dialog = screen.getByRole('dialog', { name: 'Edit subcounter' });
    expect(within(dialog).getByLabelText('Label')).toHaveValue('Sleeve');
    expect(within(dialog).getByLabelText('Label')).toHaveFocus();
    expect(within(dialog).getByRole('button', { name: '#22c55e' })).toHaveAttribute('aria-pressed', 'true');
    expect(within(dialog).getByLabelText('Link to main counter')).toBeChecked();
    expect(within(dialog).getByLabelText('Repeat from')).toHaveValue(2);
    expect(within(dialog).getByLabelText('Repeat to')).toHaveValue(8);
    expect(within(dialog).getByLabelText('Show repeat info on card')).toBeChecked();
    expect(within(dialog).getByLabelText('Archived')).not.toBeChecked();

    await user.clear(within(dialog).getByLabelText('Label'));
    await user.type(within(dialog).getByLabelText('Label'), ' Left sleeve ');
    await user.click(within(dialog).getByRole('button', { name: 'No color' }));
    await user.click(within(dialog).getByLabelText('Link to main counter'));
    await user.clear(within(dialog).getByLabelText('Repeat from'));
    // Emptying "Repeat to" also unticks and hides the repeat-info box.
    await user.clear(within(dialog).getByLabelText('Repeat to'));
    expect(within(dialog).queryByLabelText('Show repeat info on card')).toBeNull();
    await user.click(within(dialog).getByLabelText('Archived'));
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    expect(bridge.argsOf('update_subcounter')).toEqual([
      {
        projectId: 'p1',
        subcounter: {
          ...sleeve,
          label: 'Left sleeve',
          color: null,
          is_linked: false,
          repeat_start: null,
          repeat_end: null,
          is_archived: true,
          show_repeat_info: false,
        },
      },
    ]);
    // Archived and hidden now.
    expect(screen.queryByText('Left sleeve')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Show archived (1)' }));
    expect(within(card('Left sleeve')).getByText('(archived)')).toBeInTheDocument();
    expect(within(card('Left sleeve')).queryByTestId('color-stripe')).toBeNull();
  });

  it('keeps a chosen colour on a second click and draws its stripe after saving', async () => {
    const user = userEvent.setup();
    setup(makeCounters({ subcounters: [collar] }));
    await user.click(await screen.findByText('Collar'));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('button', { name: 'No color' })).toHaveAttribute('aria-pressed', 'true');
    await user.click(within(dialog).getByRole('button', { name: '#3b82f6' }));
    await user.click(within(dialog).getByRole('button', { name: '#3b82f6' }));
    expect(within(dialog).getByRole('button', { name: '#3b82f6' })).toHaveAttribute('aria-pressed', 'true');
    expect(within(dialog).getByRole('button', { name: 'No color' })).toHaveAttribute('aria-pressed', 'false');
    expect(within(dialog).getAllByRole('button', { pressed: true })).toHaveLength(1);
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(within(card('Collar')).getByTestId('color-stripe')).toHaveStyle({ background: '#3b82f6' });
  });

  it.each([
    ['a colour the page writes', '#3b82f6', '#3b82f6', '#3b82f6'],
    ['a colour in capitals', '#3B82F6', '#3B82F6', '#3b82f6'],
    ['an image address', 'url(https://example.org/x.png)', null, 'No color'],
    ['a colour name', 'red', null, 'No color'],
    ['a short hex form', '#fff', null, 'No color'],
    ['a hex colour with more CSS after it', '#3b82f6;background-image:url(x.png)', null, 'No color'],
  ])('draws a colour read from disk only in the form #rrggbb, and a rename keeps it: %s', async (_name, color, drawn, pressed) => {
    const user = userEvent.setup();
    const { bridge } = setup(makeCounters({ subcounters: [makeSubcounter({ id: 's9', label: 'Hem', color })] }));
    await screen.findByText('Hem');
    const stripe = within(card('Hem')).queryByTestId('color-stripe');
    if (drawn === null) {
      expect(stripe).toBeNull();
      expect(card('Hem').innerHTML).not.toContain('url(');
    } else {
      expect(stripe).toHaveStyle({ background: drawn });
    }
    // The dialog shows what the card draws; a colour the user did not touch is saved as stored.
    await user.click(screen.getByText('Hem'));
    const dialog = screen.getByRole('dialog');
    const marked = within(dialog).getAllByRole('button', { pressed: true });
    expect(marked.map((button) => button.getAttribute('aria-label') ?? button.textContent)).toEqual([pressed]);
    await user.type(within(dialog).getByLabelText('Label'), ' band');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.argsOf('update_subcounter').map((a) => (a.subcounter as Subcounter).color)).toEqual([color]);
    expect(within(card('Hem band')).queryByTestId('color-stripe') !== null).toBe(drawn !== null);
  });

  it('keeps the submit button disabled for a blank label and has no Archived box when adding', async () => {
    const user = userEvent.setup();
    const { bridge } = setup();
    await user.click(await screen.findByRole('button', { name: '+ Add subcounter' }));
    const dialog = screen.getByRole('dialog', { name: 'Add subcounter' });
    expect(within(dialog).getByRole('button', { name: 'Add' })).toBeDisabled();
    await user.type(within(dialog).getByLabelText('Label'), '   {Enter}');
    expect(within(dialog).getByRole('button', { name: 'Add' })).toBeDisabled();
    expect(within(dialog).queryByLabelText('Archived')).toBeNull();
    expect(within(dialog).queryByRole('button', { name: 'Delete' })).toBeNull();
    expect(bridge.names()).toEqual(['get_counters']);
  });

  it('shows a failure in the form and keeps the values; a second create call failing leaves the store alone', async () => {
    const user = userEvent.setup();
    const { bridge, fake } = setup();
    bridge.fail('update_subcounter', 'IO error: disk full');
    await user.click(await screen.findByRole('button', { name: '+ Add subcounter' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('Label'), 'Cable');
    await user.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(await within(dialog).findByText('IO error: disk full')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Label')).toHaveValue('Cable');
    expect(within(dialog).getByRole('button', { name: 'Add' })).toBeEnabled();
    // Stored with its defaults, not yet on show.
    expect(fake.file('p1').subcounters).toHaveLength(1);
    expect(useCounterStore.getState().counters!.subcounters).toHaveLength(0);
  });

  it('deletes after confirmation, showing Saving… until the answer arrives', async () => {
    const user = userEvent.setup();
    const fake = createFakeCounters({ p1: makeCounters({ subcounters: [sleeve, collar] }) });
    let release!: () => void;
    const bridge = installFakeBridge({
      ...fake.handlers,
      delete_subcounter: (args) =>
        new Promise((resolve) => (release = () => resolve(fake.handlers.delete_subcounter!(args)))),
    });
    render(<CountersPanel projectId="p1" />);
    await user.click(await screen.findByText('Sleeve'));
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(dialog).toHaveTextContent('Delete "Sleeve"? This cannot be undone.');
    expect(within(dialog).queryByLabelText('Label')).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(within(dialog).getByLabelText('Label')).toBeInTheDocument();
    expect(bridge.names()).not.toContain('delete_subcounter');

    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    // The confirmation takes the place of the form's button: a quick second press is not an answer.
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(bridge.names()).not.toContain('delete_subcounter');
    passConfirmDelay();
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(within(dialog).getByRole('button', { name: 'Saving…' })).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: 'Delete' })).toBeDisabled();
    act(() => release());
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.queryByText('Sleeve')).toBeNull();
    expect(bridge.argsOf('delete_subcounter')).toEqual([{ projectId: 'p1', subcounterId: 's1' }]);
  });

  it('opens on the form again after a confirmation was left with Escape', async () => {
    const user = userEvent.setup();
    setup(makeCounters({ subcounters: [sleeve, collar] }));
    await user.click(await screen.findByText('Sleeve'));
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await user.click(screen.getByText('Collar'));
    const dialog = screen.getByRole('dialog', { name: 'Edit subcounter' });
    expect(within(dialog).getByLabelText('Label')).toHaveValue('Collar');
    expect(within(dialog).queryByText(/cannot be undone/)).toBeNull();
  });

  // Quick succession on a slow disk: a dialog closed while it reads "Saving…" and opened again.
  it.each([
    {
      first: 'an add',
      openFirst: (user: User) => user.click(screen.getByRole('button', { name: '+ Add subcounter' })),
      typedFirst: 'Sleeve A',
      meanwhile: () => {},
      openSecond: (user: User) => user.click(screen.getByRole('button', { name: '+ Add subcounter' })),
      typedSecond: 'Sleeve B',
      shown: 'Sleeve B',
      submit: 'Add',
      stored: ['Sleeve', 'Collar', 'Sleeve A', 'Sleeve B'],
    },
    {
      first: 'an edit that fails',
      openFirst: (user: User) => user.click(screen.getByText('Sleeve')),
      typedFirst: ' left',
      // The sub-counter goes before the save reaches the disk: "Not found: s1".
      meanwhile: (fake: FakeCounters) => fake.handlers.delete_subcounter!({ projectId: 'p1', subcounterId: 's1' }),
      openSecond: (user: User) => user.click(screen.getByText('Collar')),
      typedSecond: ' band',
      shown: 'Collar band',
      submit: 'Save',
      stored: ['Collar band'],
    },
  ])('$first still under way neither holds back nor closes the next opening, nor shows its failure there', async (row) => {
    const user = userEvent.setup();
    const { fake, disk } = await onSlowDisk();

    await row.openFirst(user);
    await user.keyboard(`${row.typedFirst}{Enter}`);
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Saving…' })).toBeDisabled();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    await row.openSecond(user);
    const dialog = screen.getByRole('dialog');
    await user.keyboard(row.typedSecond);
    expect(within(dialog).getByLabelText('Label')).toHaveValue(row.shown);
    expect(within(dialog).getByRole('button', { name: row.submit })).toBeEnabled();

    row.meanwhile(fake);
    await answerAll(disk);
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(within(dialog).getByLabelText('Label')).toHaveValue(row.shown);
    expect(within(dialog).queryByText(/Not found/)).toBeNull();

    await user.keyboard('{Enter}');
    await answerAll(disk);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(fake.file('p1').subcounters.map((s) => s.label)).toEqual(row.stored);
    await waitFor(() => expect(useCounterStore.getState().counters).toEqual(fake.file('p1')));
  });

  // The same sub-counter opened again while its save is on its way: each opening sends only what
  // was changed in it, on top of the answer before it.
  it.each([
    {
      case: 'a rename, then Archived ticked',
      first: async (user: User) => {
        await user.click(screen.getByText('Sleeve'));
        await user.keyboard(' left{Enter}');
      },
      meanwhile: async () => {},
      second: async (user: User) => {
        await user.click(screen.getByText('Sleeve'));
        await user.click(screen.getByLabelText('Archived'));
      },
      stored: { id: 's1', label: 'Sleeve left', is_archived: true, color: '#22c55e', is_linked: true },
    },
    {
      case: 'a new colour and no link, then a label typed again',
      first: async (user: User) => {
        await user.click(screen.getByText('Sleeve'));
        await user.click(screen.getByRole('button', { name: '#ec4899' }));
        await user.click(screen.getByLabelText('Link to main counter'));
        await user.keyboard('{Enter}');
      },
      meanwhile: async () => {},
      second: async (user: User) => {
        await user.click(screen.getByText('Sleeve'));
        await user.clear(screen.getByLabelText('Label'));
        await user.type(screen.getByLabelText('Label'), 'Cuff');
      },
      stored: { id: 's1', label: 'Cuff', color: '#ec4899', is_linked: false, repeat_end: 8 },
    },
    {
      // The new card shows once a step of the main counter sent after the add has answered, while
      // the add's own update is still on its way.
      case: 'an add with a link and a range, then Archived ticked on the new card',
      first: async (user: User) => {
        await user.click(screen.getByRole('button', { name: '+ Add subcounter' }));
        await user.keyboard('Hem');
        await user.click(screen.getByLabelText('Link to main counter'));
        await user.type(screen.getByLabelText('Repeat to'), '4');
        await user.keyboard('{Enter}');
      },
      meanwhile: async (user: User, disk: SlowCounters) => {
        await user.click(screen.getByRole('button', { name: 'Increment' }));
        act(() => disk.answerNext());
        act(() => disk.answerNext());
        await screen.findByText('Hem');
      },
      second: async (user: User) => {
        await user.click(screen.getByText('Hem'));
        await user.click(screen.getByLabelText('Archived'));
      },
      stored: { label: 'Hem', is_linked: true, repeat_end: 4, is_archived: true, sort_order: 2 },
    },
  ])('$case: the second opening keeps what the first saved', async ({ first, meanwhile, second, stored }) => {
    const user = userEvent.setup();
    const { fake, disk } = await onSlowDisk();

    await first(user);
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Saving…' })).toBeDisabled();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await meanwhile(user, disk);
    await second(user);
    await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Save' }));
    await answerAll(disk);

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const file = fake.file('p1');
    expect(file.subcounters.find((s) => s.label === stored.label)).toMatchObject(stored);
    expect(file.subcounters).toHaveLength(stored.id === undefined ? 3 : 2);
    expect(useCounterStore.getState().counters).toEqual(file);
  });

  // Nobody is left to read a failure in the form: it goes where the other background failures go.
  it.each([
    {
      work: 'a save',
      start: async (user: User) => user.keyboard(' left{Enter}'),
    },
    {
      work: 'a delete',
      start: async (user: User) => {
        await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
        passConfirmDelay();
        await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }));
      },
    },
  ])('$work whose dialog was closed reports its failure to the console', async ({ start }) => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, disk } = await onSlowDisk();
    await user.click(screen.getByText('Sleeve'));
    await start(user);
    expect(within(screen.getByRole('dialog')).getByRole('button', { name: 'Saving…' })).toBeDisabled();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    // The sub-counter goes before the work reaches the disk.
    fake.handlers.delete_subcounter!({ projectId: 'p1', subcounterId: 's1' });
    await answerAll(disk);
    await waitFor(() => expect(error).toHaveBeenCalledWith('[counters]', 'Not found: s1'));
    await user.click(screen.getByText('Sleeve'));
    expect(within(screen.getByRole('dialog')).queryByText(/Not found/)).toBeNull();
  });

  it('shows a delete failure in the form', async () => {
    const user = userEvent.setup();
    const { bridge } = setup(makeCounters({ subcounters: [sleeve] }));
    bridge.fail('delete_subcounter', 'Not found: s1');
    await user.click(await screen.findByText('Sleeve'));
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    passConfirmDelay();
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(await within(dialog).findByText('Not found: s1')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeEnabled();
  });
});
