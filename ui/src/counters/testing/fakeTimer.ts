// The native work timer as the page tests use it: per project a total and the open session's
// start. Like the native side, asking for the timer closes a running session, only the projects
// named at creation exist, and a timer file that is there but cannot be read fails every command
// but reset, which replaces it (unless a folder stands in its place).

import type { TimerStatus } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';
import { checkId, FOLDER_IN_PLACE, nowText } from '../../testing/nativeRules';

// Whole seconds from a start text to now; a start in the future or no time stamp counts 0.
function secondsSince(start: string): number {
  const seconds = Math.trunc((Date.now() - Date.parse(start)) / 1000);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}

// `unreadable`: projects whose timer file fails to read, with the error text the read gives,
// e.g. "JSON error: expected value at line 1 column 1".
export function createFakeTimer(projects: Record<string, Partial<TimerStatus>>, unreadable: Record<string, string> = {}) {
  const timers = new Map<string, TimerStatus>(
    Object.entries(projects).map(([id, timer]) => [id, { total_seconds: 0, active_session_started_at: null, ...timer }]),
  );
  const broken = new Map(Object.entries(unreadable));
  const idOf = (args: Record<string, unknown>) => {
    const id = checkId(args.projectId as string);
    if (!timers.has(id) && !broken.has(id)) throw `Not found: ${id}`;
    return id;
  };
  const read = (id: string): TimerStatus => {
    const failure = broken.get(id);
    if (failure !== undefined) throw failure;
    return { ...timers.get(id)! };
  };
  const write = (id: string, timer: TimerStatus): TimerStatus => {
    if (broken.get(id) === FOLDER_IN_PLACE) throw FOLDER_IN_PLACE;
    broken.delete(id);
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
  // The file changed on disk by someone else: a timer that reads, or the error of one that doesn't.
  const replaceFile = (id: string, file: Partial<TimerStatus> | string) => {
    if (typeof file === 'string') {
      broken.set(id, file);
    } else {
      broken.delete(id);
      timers.set(id, { total_seconds: 0, active_session_started_at: null, ...file });
    }
  };
  // `unreadable(id)`: the read error while the file is still the one that cannot be read.
  return { handlers, timer: (id: string) => timers.get(id), unreadable: (id: string) => broken.get(id), replaceFile };
}
