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
  // Ways out of an unreadable file: read it again, or replace it with a timer at 0.
  retry: (projectId: string) => void;
  startOver: (projectId: string) => void;
}

export const initialTimerState = {
  projectId: null as string | null,
  status: null as TimerStatus | null,
  readError: null as string | null,
};

// Counts reads and start-overs; an answer is installed only while its request is the latest, so
// a late answer never replaces a newer one.
let timerRequest = 0;

export const useTimerStore = create<TimerState>()((set, get) => {
  const read = (projectId: string) => {
    const request = ++timerRequest;
    timerApi.get(projectId).then(
      (status) => request === timerRequest && set({ status, readError: null }),
      (reason: unknown) => {
        console.error('[timer]', String(reason));
        // No stand-in total: 0:00 would read as the stored hours.
        if (request === timerRequest) set({ status: null, readError: String(reason) });
      },
    );
  };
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
      read(projectId);
    },
    start: (projectId) => write(projectId, timerApi.start),
    stop: (projectId) => write(projectId, timerApi.stop),
    reset: (projectId) => write(projectId, timerApi.reset),
    // The reason stays on show until the answer: no time appears that the file may not hold.
    retry: (projectId) => {
      if (get().projectId === projectId && get().readError !== null) read(projectId);
    },
    startOver: (projectId) => {
      if (get().projectId !== projectId || get().readError === null) return;
      const request = ++timerRequest;
      // A refused reset keeps the reason on show; the window's notice tells of the failed write.
      timerApi.reset(projectId).then(
        (status) => request === timerRequest && set({ status, readError: null }),
        (reason: unknown) => console.error('[timer]', String(reason)),
      );
    },
  };
});

// Back to a freshly loaded page (tests, a closed project): answers still on their way are dropped.
export function resetTimerStore(): void {
  timerRequest += 1;
  useTimerStore.setState(initialTimerState);
}

whenProjectCloses(resetTimerStore);

// Switched on again, the timer starts from a fresh read.
useProjectStore.subscribe((state, previous) => {
  if (previous.project?.timer_enabled === true && state.project?.id === previous.project.id && !state.project.timer_enabled) {
    resetTimerStore();
  }
});
