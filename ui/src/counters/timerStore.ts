import { create } from 'zustand';
import { timerApi } from '../api/commands';
import type { TimerStatus } from '../api/types';
import { useProjectStore, whenProjectCloses } from '../stores/projectStore';

export interface TimerState {
  // The project whose timer is on show and its last answer (null until the first one).
  projectId: string | null;
  status: TimerStatus | null;
  // Why the project's timer could not be read. Its file holds hours nobody has seen, so while
  // this is set nothing is sent that would write it.
  readError: string | null;
  // Called by each timer shown: the first for the project reads its record.
  show: (projectId: string) => void;
  start: (projectId: string) => void;
  stop: (projectId: string) => void;
  reset: (projectId: string) => void;
}

export const initialTimerState = {
  projectId: null as string | null,
  status: null as TimerStatus | null,
  readError: null as string | null,
};

export const useTimerStore = create<TimerState>()((set, get) => {
  const run = (projectId: string, call: Promise<TimerStatus>) => {
    call.then(
      (status) => get().projectId === projectId && set({ status }),
      (reason: unknown) => console.error('[timer]', String(reason)),
    );
  };
  const write = (projectId: string, send: (projectId: string) => Promise<TimerStatus>) => {
    if (get().readError === null) run(projectId, send(projectId));
  };
  return {
    ...initialTimerState,
    // Both arrangements of the project screen show a timer, and a new layout mounts them again:
    // reading closes a running session on disk, so the record is read once and kept until the
    // project closes or its timer is switched off. A new project keeps the old values on show
    // until its answer arrives.
    show: (projectId) => {
      if (get().projectId === projectId) return;
      set({ projectId, readError: null });
      timerApi.get(projectId).then(
        (status) => get().projectId === projectId && set({ status }),
        (reason: unknown) => {
          console.error('[timer]', String(reason));
          // No stand-in total: 0:00 would read as the stored hours.
          if (get().projectId === projectId) set({ status: null, readError: String(reason) });
        },
      );
    },
    start: (projectId) => write(projectId, timerApi.start),
    stop: (projectId) => write(projectId, timerApi.stop),
    reset: (projectId) => write(projectId, timerApi.reset),
  };
});

// Back to a freshly loaded page (tests).
export function resetTimerStore(): void {
  useTimerStore.setState(initialTimerState);
}

whenProjectCloses(resetTimerStore);

// Switched on again, the timer starts from a fresh read.
useProjectStore.subscribe((state, previous) => {
  if (previous.project?.timer_enabled === true && state.project?.id === previous.project.id && !state.project.timer_enabled) {
    resetTimerStore();
  }
});
