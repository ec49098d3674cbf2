import { create } from 'zustand';
import { timerApi } from '../api/commands';
import type { TimerStatus } from '../api/types';

export interface TimerState {
  // The project whose timer is on show and its last answer (null until the first one).
  projectId: string | null;
  status: TimerStatus | null;
  // Called by each mounted timer; the returned function is called when it goes.
  show: (projectId: string) => () => void;
  start: (projectId: string) => void;
  stop: (projectId: string) => void;
  reset: (projectId: string) => void;
}

export const initialTimerState = {
  projectId: null as string | null,
  status: null as TimerStatus | null,
};

// Mounted timers. Both arrangements of the project screen show one; the record is read when the
// first appears (reading closes a running session on disk) and forgotten when the last goes, so a
// timer mounted again by a change of layout reads nothing.
let shown = 0;

export const useTimerStore = create<TimerState>()((set, get) => {
  const run = (projectId: string, call: Promise<TimerStatus>) => {
    call.then(
      (status) => get().projectId === projectId && set({ status }),
      (reason: unknown) => console.error('[timer]', String(reason)),
    );
  };
  return {
    ...initialTimerState,
    show: (projectId) => {
      shown += 1;
      // A new project keeps the old values on show until its answer arrives.
      if (get().projectId !== projectId) {
        set({ projectId });
        run(projectId, timerApi.get(projectId));
      }
      return () => {
        shown -= 1;
        // Later, so that a timer mounted again at once (a new layout) finds the record kept.
        setTimeout(() => shown === 0 && set(initialTimerState), 0);
      };
    },
    start: (projectId) => run(projectId, timerApi.start(projectId)),
    stop: (projectId) => run(projectId, timerApi.stop(projectId)),
    reset: (projectId) => run(projectId, timerApi.reset(projectId)),
  };
});

// Back to a freshly loaded page (tests).
export function resetTimerStore(): void {
  shown = 0;
  useTimerStore.setState(initialTimerState);
}
