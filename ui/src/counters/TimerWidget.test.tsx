import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TimerStatus } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { createFakeTimer } from './testing/fakeTimer';
import { TimerWidget } from './TimerWidget';
import { useTimerStore } from './timerStore';

const NOW = Date.UTC(2026, 2, 1, 10, 0, 0);
const iso = (ms: number) => new Date(ms).toISOString().replace('.000Z', '+00:00');
const status = (total: number, start: number | null = null): TimerStatus => ({
  total_seconds: total,
  active_session_started_at: start === null ? null : iso(start),
});

beforeEach(() => {
  resetPage();
  // Only the clock and the one-second refresh are faked; the test library keeps its timeouts.
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

const time = () => screen.getByRole('timer').textContent;
const running = () => screen.queryByText(/^\+/)?.textContent ?? null;
const tick = (ms: number) => act(() => vi.advanceTimersByTime(ms));
// The one-second refresh is installed by an effect after the redraw that shows the session: move
// the clock only once it is there, or the advance passes unseen. (Polled with real timeouts:
// waitFor's own interval would be a fake one and count.)
async function refreshInstalled() {
  for (let wait = 0; vi.getTimerCount() === 0; wait += 5) {
    if (wait > 5000) throw new Error('the one-second refresh was never installed');
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
  }
}

describe('TimerWidget', () => {
  // Each a timer file that is there: what reading it gives.
  it.each([
    ['refused by the system', 'IO error: Permission denied (os error 13)'],
    ['not UTF-8', 'IO error: stream did not contain valid UTF-8'],
    ['not JSON', 'JSON error: expected value at line 1 column 1'],
  ])('a timer file %s shows why in place of the time, and nothing writes it', async (_name, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = createFakeTimer({ p2: { total_seconds: 7200 } }, { p1: reason });
    const bridge = installFakeBridge(fake.handlers);
    // Both arrangements of the project screen show one.
    const views = (projectId: string) => (
      <>
        <TimerWidget projectId={projectId} />
        <TimerWidget projectId={projectId} compact />
      </>
    );
    const { rerender } = render(views('p1'));
    expect(screen.getAllByText('Loading…')).toHaveLength(2);
    await waitFor(() => expect(screen.getAllByRole('alert')).toHaveLength(2));
    for (const notice of screen.getAllByRole('alert')) {
      expect(notice).toHaveTextContent("The timer can't be read");
      expect(notice).toHaveTextContent(reason);
    }
    expect(error).toHaveBeenCalledWith('[timer]', reason);
    expect(screen.queryByRole('timer')).toBeNull();
    expect(screen.queryByText(/\d\d:\d\d/)).toBeNull();
    expect(screen.queryAllByRole('button')).toEqual([]);

    // Nor does any other way in to the timer's commands.
    const { start, stop, reset } = useTimerStore.getState();
    act(() => {
      start('p1');
      stop('p1');
      reset('p1');
    });
    await act(async () => {});
    expect(bridge.names()).toEqual(['get_timer']);
    expect(fake.unreadable('p1')).toBe(reason);

    // Another project's timer reads and shows as ever.
    rerender(views('p2'));
    await waitFor(() => expect(screen.getAllByRole('timer').map((t) => t.textContent)).toEqual(['2:00:00', '2:00:00']));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getAllByRole('button', { name: 'Start' })).toHaveLength(2);
  });

  it('a project without a timer file yet shows 00:00 and starts', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const fake = createFakeTimer({ p1: {} });
    const bridge = installFakeBridge(fake.handlers);
    render(<TimerWidget projectId="p1" />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await waitFor(() => expect(time()).toBe('00:00'));
    await user.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(running()).toBe('+00:00'));
    expect(bridge.names()).toEqual(['get_timer', 'start_timer']);
  });

  it('adds the running seconds to the total and counts every second', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    installFakeBridge(createFakeTimer({ p1: { total_seconds: 3599 } }).handlers);
    render(<TimerWidget projectId="p1" />);
    await screen.findByRole('timer');
    expect(time()).toBe('59:59');
    // Started half a second into a second, so a clock read a moment late still shows the same text.
    vi.setSystemTime(NOW - 1500);
    await user.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(running()).toBe('+00:00'));
    expect(screen.getByRole('button', { name: 'Stop' })).toBeInTheDocument();
    await refreshInstalled();
    tick(2500);
    expect(time()).toBe('1:00:01');
    expect(running()).toBe('+00:02');
    tick(1000);
    expect(time()).toBe('1:00:02');
    expect(running()).toBe('+00:03');
  });

  it('shows a session whose start lies in the future as 0 running seconds', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    // A session opened meanwhile on a machine whose clock runs ahead: start answers its start.
    installFakeBridge().answer('get_timer', status(10)).answer('start_timer', status(10, NOW + 60_000));
    render(<TimerWidget projectId="p1" />);
    await screen.findByRole('timer');
    await user.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(running()).toBe('+00:00'));
    expect(time()).toBe('00:10');
  });

  it('starts, stops and resets with the native answers, without asking', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const bridge = installFakeBridge(createFakeTimer({ p1: { total_seconds: 65 } }).handlers);
    render(<TimerWidget projectId="p1" />);
    await screen.findByRole('timer');
    expect(time()).toBe('01:05');
    expect(running()).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(running()).toBe('+00:00'));
    await refreshInstalled();
    tick(3000);
    expect(running()).toBe('+00:03');
    expect(time()).toBe('01:08');

    // The stored total now holds the session: the native side counts the seconds, not the page.
    tick(2000);
    await user.click(screen.getByRole('button', { name: 'Stop' }));
    await waitFor(() => expect(running()).toBeNull());
    expect(time()).toBe('01:10');
    tick(5000);
    expect(time()).toBe('01:10');

    await user.click(screen.getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(running()).toBe('+00:00'));
    const reset = screen.getByRole('button', { name: 'Reset' });
    expect(reset).toHaveAttribute('title', 'Reset timer');
    await user.click(reset);
    await waitFor(() => expect(time()).toBe('00:00'));
    expect(running()).toBeNull();
    expect(screen.getByRole('button', { name: 'Start' })).toBeInTheDocument();
    expect(bridge.names()).toEqual(['get_timer', 'start_timer', 'stop_timer', 'start_timer', 'reset_timer']);
    expect(bridge.calls.every((c) => JSON.stringify(c.args) === '{"projectId":"p1"}')).toBe(true);
  });

  it('keeps its state when a button fails, and reloads on another project', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = installFakeBridge(createFakeTimer({ p1: { total_seconds: 30 }, p2: { total_seconds: 7200 } }).handlers).fail(
      'start_timer',
      'Workspace not configured',
    );
    const { rerender } = render(<TimerWidget projectId="p1" />);
    await screen.findByRole('timer');
    await user.click(screen.getByRole('button', { name: 'Start' }));
    await act(async () => {});
    expect(error).toHaveBeenCalledWith('[timer]', 'Workspace not configured');
    expect(time()).toBe('00:30');
    expect(screen.getByRole('button', { name: 'Start' })).toBeInTheDocument();

    rerender(<TimerWidget projectId="p2" />);
    // The old values stay until the answer arrives.
    expect(time()).toBe('00:30');
    await waitFor(() => expect(time()).toBe('2:00:00'));
    expect(bridge.argsOf('get_timer')).toEqual([{ projectId: 'p1' }, { projectId: 'p2' }]);
  });

  it('is read once for all its views: a view mounted again by a new layout reads nothing', async () => {
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const bridge = installFakeBridge()
      .answer('get_timer', status(65))
      .on('start_timer', () => status(65, Date.now()));
    const { rerender } = render(
      <>
        <TimerWidget key="landscape" projectId="p1" />
        <TimerWidget key="portrait-top" projectId="p1" />
      </>,
    );
    await waitFor(() => expect(screen.getAllByRole('timer')).toHaveLength(2));
    await user.click(screen.getAllByRole('button', { name: 'Start' })[0]!);
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Stop' })).toHaveLength(2));
    rerender(
      <>
        <TimerWidget key="landscape" projectId="p1" />
        <TimerWidget key="portrait-bottom" projectId="p1" />
      </>,
    );
    await act(async () => {});
    expect(screen.getAllByRole('button', { name: 'Stop' })).toHaveLength(2);
    expect(bridge.names()).toEqual(['get_timer', 'start_timer']);
  });
});
