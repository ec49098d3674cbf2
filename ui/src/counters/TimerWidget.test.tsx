import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TimerStatus } from '../api/types';
import { CONFIRM_ARM_MS } from '../kit/useConfirmGuard';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { useProjectStore } from '../stores/projectStore';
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
    // Only the ways out, none of the timer's own buttons.
    expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(['Try again', 'Start over', 'Try again', 'Start over']);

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

  const unreadable = 'JSON error: expected value at line 1 column 1';
  const refused = 'IO error: Permission denied (os error 13)';
  type Setup = { fake: ReturnType<typeof createFakeTimer>; bridge: FakeBridge; user: ReturnType<typeof userEvent.setup> };
  const press = (user: Setup['user'], name: string) => user.click(screen.getByRole('button', { name }));
  async function confirmStartOver(user: Setup['user']) {
    await press(user, 'Start over');
    tick(CONFIRM_ARM_MS);
    await user.click(within(screen.getByRole('alertdialog', { name: 'Start the timer over?' })).getByRole('button', { name: 'Start over' }));
  }
  // Each a way out of the box of an unreadable timer: the command it sends, held until the box is
  // seen to stay meanwhile, and what shows once it is answered.
  it.each([
    {
      way: 'Try again, the file now reads',
      held: 'get_timer',
      go: async ({ fake, user }: Setup) => {
        fake.replaceFile('p1', { total_seconds: 5400 });
        await press(user, 'Try again');
      },
      shows: { time: '1:30:00' },
      sent: ['get_timer', 'get_timer'],
    },
    {
      way: 'Try again, still unreadable',
      held: 'get_timer',
      go: async ({ fake, user }: Setup) => {
        fake.replaceFile('p1', refused);
        await press(user, 'Try again');
      },
      shows: { reason: refused },
      sent: ['get_timer', 'get_timer'],
    },
    {
      way: 'Start over, confirmed',
      held: 'reset_timer',
      go: ({ user }: Setup) => confirmStartOver(user),
      shows: { time: '00:00' },
      sent: ['get_timer', 'reset_timer'],
    },
    {
      way: 'Start over, refused',
      held: 'reset_timer',
      go: async ({ bridge, user }: Setup) => {
        bridge.fail('reset_timer', 'IO error: Read-only file system (os error 30)');
        await confirmStartOver(user);
      },
      shows: { reason: unreadable },
      sent: ['get_timer', 'reset_timer'],
    },
    {
      way: 'Start over, cancelled',
      held: null,
      go: async ({ user }: Setup) => {
        await press(user, 'Start over');
        const box = screen.getByRole('alertdialog', { name: 'Start the timer over?' });
        expect(box).toHaveTextContent(
          "The stored timer file will be replaced by a new timer at 00:00. The time recorded in it can't be brought back by Purlwick.",
        );
        tick(CONFIRM_ARM_MS);
        await user.click(within(box).getByRole('button', { name: 'Cancel' }));
        expect(screen.queryByRole('alertdialog')).toBeNull();
      },
      shows: { reason: unreadable },
      sent: ['get_timer'],
    },
  ])('the unreadable timer\'s box: $way', async ({ held, go, shows, sent }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const fake = createFakeTimer({}, { p1: unreadable });
    const bridge = installFakeBridge(fake.handlers);
    render(<TimerWidget projectId="p1" />);
    await screen.findByRole('alert');
    const releases = held === null ? [] : bridge.hold(held);
    await go({ fake, bridge, user });
    await act(async () => {});
    // No empty time in between: the box stays until the answer.
    expect(screen.getByRole('alert')).toHaveTextContent(unreadable);
    expect(screen.queryByRole('timer')).toBeNull();
    await act(async () => releases.forEach((release) => release()));
    expect(bridge.names()).toEqual(sent);

    if (shows.reason !== undefined) {
      expect(screen.getByRole('alert')).toHaveTextContent(shows.reason);
      expect(screen.queryByRole('timer')).toBeNull();
      return;
    }
    expect(screen.queryByRole('alert')).toBeNull();
    expect(time()).toBe(shows.time);
    // And the timer works from there.
    await press(user, 'Start');
    await waitFor(() => expect(running()).toBe('+00:00'));
    expect(fake.timer('p1')!.active_session_started_at).not.toBeNull();
  });

  // A read of the timer answered after a newer read or start over: two presses of "Try again", a
  // read of the project left and opened again before it was answered, or "Try again" then a start
  // over. What was asked for last stays.
  const minute = { total_seconds: 60 };
  it.each([
    { order: 'an old failure after a newer success', via: 'trying again', first: refused, second: minute },
    { order: 'an old success after a newer failure', via: 'trying again', first: minute, second: refused },
    { order: 'an old failure after a newer success', via: 'leaving the project', first: refused, second: minute },
    { order: 'an old success after a newer failure', via: 'leaving the project', first: minute, second: refused },
    { order: 'an old failure after a start over', via: 'starting over', first: refused, second: null },
    { order: 'an old success after a start over', via: 'starting over', first: minute, second: null },
  ])('a late read answer never replaces a newer one: $order, $via', async ({ via, first, second }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const fake = createFakeTimer({}, { p1: unreadable });
    const bridge = installFakeBridge(fake.handlers);
    const projects = useProjectStore.getState();
    act(() => projects.setActiveProject('p1'));
    let older: (() => void) | undefined;
    let newer: (() => void) | undefined;
    if (via === 'leaving the project') {
      fake.replaceFile('p1', first);
      const reads = bridge.hold('get_timer');
      render(<TimerWidget projectId="p1" />).unmount();
      act(() => projects.setActiveProject(null));
      act(() => projects.setActiveProject('p1'));
      fake.replaceFile('p1', second!);
      render(<TimerWidget projectId="p1" />);
      [older, newer] = reads;
    } else {
      render(<TimerWidget projectId="p1" />);
      await screen.findByRole('alert');
      const reads = bridge.hold('get_timer');
      const resets = bridge.hold('reset_timer');
      fake.replaceFile('p1', first);
      await press(user, 'Try again');
      if (second === null) {
        await confirmStartOver(user);
      } else {
        fake.replaceFile('p1', second);
        await press(user, 'Try again');
      }
      [older, newer] = [reads[0], second === null ? resets[0] : reads[1]];
    }
    const newerShown = () => {
      if (typeof second === 'string') {
        expect(screen.getByRole('alert')).toHaveTextContent(second);
        expect(screen.queryByRole('timer')).toBeNull();
      } else {
        expect(time()).toBe(second === null ? '00:00' : '01:00');
        expect(screen.queryByRole('alert')).toBeNull();
      }
    };
    await act(async () => newer!());
    newerShown();
    await act(async () => older!());
    newerShown();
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
