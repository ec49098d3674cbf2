// The native work timer as the page tests use it: per project a total and the open session's
// start. Like the native side, asking for the timer closes a running session, and only the
// projects named at creation have a folder to write into.

import type { TimerStatus } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';
import { checkId, nowText } from '../../testing/nativeRules';

// Whole seconds from a start text to now; a start in the future or no time stamp counts 0.
function secondsSince(start: string): number {
  const seconds = Math.trunc((Date.now() - Date.parse(start)) / 1000);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}

export function createFakeTimer(projects: Record<string, Partial<TimerStatus>>) {
  const timers = new Map<string, TimerStatus>(
    Object.entries(projects).map(([id, timer]) => [id, { total_seconds: 0, active_session_started_at: null, ...timer }]),
  );
  const idOf = (args: Record<string, unknown>) => checkId(args.projectId as string);
  // A project without a folder: reading gives the default timer, writing fails.
  const read = (id: string): TimerStatus => ({ ...(timers.get(id) ?? { total_seconds: 0, active_session_started_at: null }) });
  const write = (id: string, timer: TimerStatus): TimerStatus => {
    if (!timers.has(id)) throw 'IO error: No such file or directory (os error 2)';
    timers.set(id, timer);
    return { ...timer };
  };
  const closed = (timer: TimerStatus): TimerStatus =>
    timer.active_session_started_at === null
      ? timer
      : { total_seconds: timer.total_seconds + secondsSince(timer.active_session_started_at), active_session_started_at: null };

  const handlers: Record<string, FakeHandler> = {
    get_timer: (args) => {
      const id = idOf(args);
      const timer = read(id);
      return timer.active_session_started_at === null ? timer : write(id, closed(timer));
    },
    start_timer: (args) => {
      const id = idOf(args);
      const timer = read(id);
      return timer.active_session_started_at !== null ? timer : write(id, { ...timer, active_session_started_at: nowText() });
    },
    stop_timer: (args) => {
      const id = idOf(args);
      return write(id, closed(read(id)));
    },
    reset_timer: (args) => write(idOf(args), { total_seconds: 0, active_session_started_at: null }),
  };
  return { handlers, timer: (id: string) => timers.get(id) };
}
