import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { CounterFile } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { useCounterStore } from './counterStore';
import { CountersPanel } from './CountersPanel';
import { createFakeCounters, makeCounters, makeSubcounter } from './testing/fakeCounters';

beforeEach(resetPage);

function mainRow(): string {
  return screen.getByRole('button', { name: 'Decrement' }).nextElementSibling!.firstElementChild!.textContent!;
}

function setup(files: Record<string, CounterFile> = { p1: makeCounters() }) {
  const fake = createFakeCounters(files);
  const bridge = installFakeBridge(fake.handlers);
  return { fake, bridge };
}

describe('CountersPanel', () => {
  it('shows Loading… until the record arrives, then a new project\'s main counter', async () => {
    let answer!: () => void;
    const { fake } = setup();
    const bridge = installFakeBridge({
      get_counters: (args) => new Promise((resolve) => (answer = () => resolve(fake.handlers.get_counters!(args)))),
    });
    render(<CountersPanel projectId="p1" expanded={false} />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    act(() => answer());
    expect(await screen.findByText('Main Row')).toHaveClass('uppercase');
    expect(mainRow()).toBe('0');
    expect(screen.queryByText(/^of /)).toBeNull();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(bridge.argsOf('get_counters')).toEqual([{ projectId: 'p1' }]);
  });

  it.each([
    ['as tall as its content', {}, false, false],
    ['fitting its height', { fitHeight: true }, true, false],
    ['beside the pattern', { compact: true }, true, true],
  ] as const)('%s keeps the main counter whole and scrolls the sub-counters when it fits its height', async (_case, props, fits, compact) => {
    setup({ p1: makeCounters({ subcounters: [makeSubcounter({ id: 'a' }), makeSubcounter({ id: 'b', sort_order: 1 })] }) });
    render(<CountersPanel projectId="p1" {...props} />);
    const main = (await screen.findByRole('button', { name: 'Decrement' })).closest('[tabindex]')!;
    const list = screen.getByText('+ Add subcounter').parentElement!;
    // Fitting: the column shrinks into the height it is given, the main counter does not, and the
    // sub-counters scroll in the rest; compact, in a low window the main counter is one smaller row.
    expect(main.parentElement!.classList.contains('min-h-0')).toBe(fits);
    expect(main).toHaveClass('shrink-0');
    expect(list.classList.contains('overflow-y-auto')).toBe(fits);
    expect(main.classList.contains('short:grid')).toBe(compact);
    expect(screen.getByRole('button', { name: 'Increment' }).classList.contains('short:min-h-[40px]')).toBe(compact);
  });

  it('shows the load failure in place of the counters', async () => {
    installFakeBridge().fail('get_counters', 'Workspace not configured');
    render(<CountersPanel projectId="p1" />);
    expect(await screen.findByText('Failed to load counters: Workspace not configured')).toBeInTheDocument();
    expect(screen.queryByText('Loading…')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Increment' })).toBeNull();
  });

  it('clears the previous project\'s counters and loads the new one\'s', async () => {
    const { bridge } = setup({ p1: makeCounters({ main: { current_row: 4 } }), p2: makeCounters({ main: { current_row: 9 } }) });
    const { rerender } = render(<CountersPanel projectId="p1" />);
    await waitFor(() => expect(mainRow()).toBe('4'));
    rerender(<CountersPanel projectId="p2" />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await waitFor(() => expect(mainRow()).toBe('9'));
    expect(bridge.argsOf('get_counters')).toEqual([{ projectId: 'p1' }, { projectId: 'p2' }]);
  });

  it.each([
    ['a late record', 'ok'],
    ['a late failure', 'fail'],
  ])('keeps %s of the previous project off the new one', async (_, outcome) => {
    const { fake } = setup({ p1: makeCounters({ main: { current_row: 4 } }), p2: makeCounters({ main: { current_row: 9 } }) });
    const held: Record<string, () => void> = {};
    installFakeBridge({
      get_counters: (args) =>
        new Promise((resolve, reject) => {
          const id = (args as { projectId: string }).projectId;
          held[id] = () => (outcome === 'fail' && id === 'p1' ? reject('Workspace not configured') : resolve(fake.handlers.get_counters!(args)));
        }),
    });
    const { rerender } = render(<CountersPanel projectId="p1" />);
    rerender(<CountersPanel projectId="p2" />);
    await act(async () => held.p1!());
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(screen.queryByText(/Failed to load counters/)).toBeNull();
    await act(async () => held.p2!());
    await waitFor(() => expect(mainRow()).toBe('9'));
    expect(screen.queryByText(/Failed to load counters/)).toBeNull();
  });
});

describe('MainCounterView', () => {
  it('steps with the buttons, below zero too, and moves linked sub-counters along', async () => {
    const user = userEvent.setup();
    const { bridge } = setup({
      p1: makeCounters({ subcounters: [makeSubcounter({ id: 'a', is_linked: true, current_row: 3 }), makeSubcounter({ id: 'b', current_row: 3, sort_order: 1 })] }),
    });
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Main Row');
    await user.click(screen.getByRole('button', { name: 'Decrement' }));
    await waitFor(() => expect(mainRow()).toBe('-1'));
    await user.click(screen.getByRole('button', { name: 'Increment' }));
    await user.click(screen.getByRole('button', { name: 'Increment' }));
    await waitFor(() => expect(mainRow()).toBe('1'));
    const rows = useCounterStore.getState().counters!.subcounters.map((s) => s.current_row);
    expect(rows).toEqual([4, 3]);
    expect(bridge.argsOf('increment_main').map((a) => a.delta)).toEqual([-1, 1, 1]);
  });

  it('keeps the display when a step fails', async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { bridge } = setup({ p1: makeCounters({ main: { current_row: 5 } }) });
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Main Row');
    bridge.fail('increment_main', 'IO error: disk full');
    await user.click(screen.getByRole('button', { name: 'Increment' }));
    await waitFor(() => expect(error).toHaveBeenCalledWith('[counters]', 'IO error: disk full'));
    expect(mainRow()).toBe('5');
  });

  it('steps with the arrow keys only while the focus is inside the counter', async () => {
    const user = userEvent.setup();
    const { bridge } = setup();
    render(
      <>
        <button type="button">outside</button>
        <CountersPanel projectId="p1" />
      </>,
    );
    await screen.findByText('Main Row');
    screen.getByRole('button', { name: 'outside' }).focus();
    await user.keyboard('{ArrowUp}{ArrowDown}');
    expect(bridge.names()).not.toContain('increment_main');

    screen.getByRole('button', { name: 'Increment' }).focus();
    await user.keyboard('{ArrowUp}{ArrowUp}{ArrowDown}{ArrowLeft}');
    await waitFor(() => expect(mainRow()).toBe('1'));
    expect(bridge.argsOf('increment_main').map((a) => a.delta)).toEqual([1, 1, -1]);
    // The default scroll of the arrow is withheld.
    const key = new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true, cancelable: true });
    screen.getByRole('button', { name: 'Increment' }).dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
  });

  it.each([
    ['12abc{Enter}', [12]],
    ['-5{Enter}', [-5]],
    ['{Enter}', []],
    ['abc{Enter}', []],
    ['7{Escape}', []],
  ])('typing %j sends rows %j and closes the field', async (keys, sent) => {
    const user = userEvent.setup();
    const { bridge } = setup({ p1: makeCounters({ main: { current_row: 3 } }) });
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Main Row');
    await user.click(screen.getByText('3'));
    const field = screen.getByRole('textbox', { name: 'Row' });
    expect(field).toHaveFocus();
    expect(field).toHaveValue('3');
    // The whole content is selected, so typing replaces it.
    expect([field as HTMLInputElement].map((f) => [f.selectionStart, f.selectionEnd])).toEqual([[0, 1]]);
    await user.clear(field);
    await user.keyboard(keys);
    expect(screen.queryByRole('textbox', { name: 'Row' })).toBeNull();
    await waitFor(() => expect(bridge.argsOf('set_counter_row').map((a) => a.value)).toEqual(sent));
    expect(bridge.argsOf('set_counter_row').every((a) => a.counterId === 'ctr-main')).toBe(true);
    if (sent.length) await waitFor(() => expect(mainRow()).toBe(String(sent[0])));
  });

  it('commits a typed row when the field loses the focus, and only once', async () => {
    const user = userEvent.setup();
    const { bridge } = setup();
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Main Row');
    await user.click(screen.getByText('0'));
    await user.keyboard('42');
    fireEvent.blur(screen.getByRole('textbox', { name: 'Row' }));
    await waitFor(() => expect(mainRow()).toBe('42'));
    expect(bridge.argsOf('set_counter_row')).toEqual([{ projectId: 'p1', counterId: 'ctr-main', value: 42 }]);
  });

  it('a typed main row moves only the main counter; a refused value leaves the display', async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    setup({ p1: makeCounters({ main: { current_row: 2 }, subcounters: [makeSubcounter({ id: 'a', is_linked: true, current_row: 3 })] }) });
    render(<CountersPanel projectId="p1" />);
    await screen.findByText('Main Row');
    await user.click(screen.getByText('2'));
    await user.keyboard('{Control>}a{/Control}10{Enter}');
    await waitFor(() => expect(mainRow()).toBe('10'));
    expect(useCounterStore.getState().counters!.subcounters[0]!.current_row).toBe(3);

    await user.click(screen.getByText('10'));
    await user.keyboard('{Control>}a{/Control}99999999999{Enter}');
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(mainRow()).toBe('10');
  });

  it.each([
    [10, 40, '25%'],
    [50, 40, '100%'],
    [0, 40, '0%'],
    [-3, 40, '0%'],
    [0, 0, '0%'],
  ])('row %d of target %d fills %s of the bar', async (row, target, width) => {
    setup({ p1: makeCounters({ main: { current_row: row, target_rows: target } }) });
    render(<CountersPanel projectId="p1" />);
    expect(await screen.findByText(`of ${target}`)).toBeInTheDocument();
    const fill = screen.getByRole('progressbar').firstElementChild as HTMLElement;
    expect(fill.style.width).toBe(width);
  });
});
