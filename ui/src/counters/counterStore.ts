import { create } from 'zustand';
import { countersApi } from '../api/commands';
import type { CounterFile, Subcounter } from '../api/types';
import { whenProjectCloses } from '../stores/projectStore';

export const MAIN_COUNTER_ID = 'ctr-main';

// The fields of a sub-counter that its card, the dialog and a drop change.
export type SubcounterPatch = Partial<Omit<Subcounter, 'id'>>;

export interface CounterState {
  // The project whose counters are on show, and its counters exactly as the native side last
  // answered them (null while loading).
  projectId: string | null;
  counters: CounterFile | null;
  loadError: string | null;
  setCounters: (counters: CounterFile) => void;
  clearCounters: () => void;
  load: (projectId: string) => void;
  step: (projectId: string, delta: number) => void;
  stepSubcounter: (projectId: string, subcounterId: string, delta: number) => void;
  setRow: (projectId: string, counterId: string, value: number) => void;
  // Sends the sub-counter as last answered once the commands before have answered (also after its
  // project has closed), with the patch on top; resolves with the answer, rejects with the failure.
  updateSubcounter: (projectId: string, subcounterId: string, patch: SubcounterPatch) => Promise<CounterFile>;
  addSubcounter: (projectId: string, label: string, patch: SubcounterPatch) => Promise<CounterFile>;
  deleteSubcounter: (projectId: string, subcounterId: string) => Promise<CounterFile>;
  // Shows a dropped order at once and stores the rows whose place changed, one after the other.
  reorder: (projectId: string, droppedIds: string[]) => Promise<void>;
}

export const initialCounterState = {
  projectId: null as string | null,
  counters: null as CounterFile | null,
  loadError: null as string | null,
};

// Counter commands whose answer has not come yet. A sub-counter record is built only after they
// have answered: built earlier, it would carry values that a step on its way is changing.
const inFlight = new Set<Promise<unknown>>();

function track<T>(call: Promise<T>): Promise<T> {
  inFlight.add(call);
  const done = () => inFlight.delete(call);
  call.then(done, done);
  return call;
}

async function afterInFlight(): Promise<void> {
  while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
}

// Records are built one edit at a time: an edit's turn comes once the edit before has sent its
// record, and it builds only after every answer still on its way, so it builds on all of them.
let turn: Promise<void> = Promise.resolve();

async function inTurn<T>(buildAndSend: () => Promise<T>): Promise<T> {
  const before = turn;
  let done = () => {};
  turn = new Promise((resolve) => (done = resolve));
  try {
    await before;
    await afterInFlight();
    return buildAndSend();
  } finally {
    done();
  }
}

// Edits that build a record and have not finished yet, by project, and for a project that has
// closed meanwhile the latest record answered for it: the store is emptied at the close, but those
// edits still go out, built on that copy, until the last of them is done.
const editsWaiting = new Map<string, number>();
const closedCopies = new Map<string, CounterFile>();

async function asWaitingEdit<T>(projectId: string, edit: () => Promise<T>): Promise<T> {
  editsWaiting.set(projectId, (editsWaiting.get(projectId) ?? 0) + 1);
  try {
    return await edit();
  } finally {
    const left = editsWaiting.get(projectId)! - 1;
    if (left > 0) editsWaiting.set(projectId, left);
    else {
      editsWaiting.delete(projectId);
      closedCopies.delete(projectId);
    }
  }
}

export const useCounterStore = create<CounterState>()((set, get) => {
  // Every counter command answers the whole record; it replaces the store's copy while its project
  // is still the one on show. Otherwise only edits still waiting for that project keep it.
  const apply = (projectId: string, counters: CounterFile) => {
    if (get().projectId === projectId) set({ counters });
    else keepForClosed(projectId, counters);
  };
  const keepForClosed = (projectId: string, counters: CounterFile) => {
    if (get().projectId !== projectId && closedCopies.has(projectId)) closedCopies.set(projectId, counters);
  };
  const send = (projectId: string, call: () => Promise<CounterFile>): Promise<CounterFile> =>
    track(call()).then((counters) => {
      apply(projectId, counters);
      return counters;
    });
  // A step or a typed row: a failure only reaches the console, the copy stays as it was.
  const fire = (projectId: string, call: () => Promise<CounterFile>) => {
    send(projectId, call).catch((reason: unknown) => console.error('[counters]', String(reason)));
  };
  const subcounterNow = (projectId: string, subcounterId: string): Subcounter => {
    const counters = get().projectId === projectId ? get().counters : closedCopies.get(projectId);
    const found = counters?.subcounters.find((s) => s.id === subcounterId);
    if (!found) throw new Error(`Not found: ${subcounterId}`);
    return found;
  };
  const updateWhenSettled = (projectId: string, subcounterId: string, patch: SubcounterPatch) =>
    asWaitingEdit(projectId, () =>
      inTurn(() => {
        const record = { ...subcounterNow(projectId, subcounterId), ...patch };
        return send(projectId, () => countersApi.updateSub(projectId, record));
      }),
    );

  return {
    ...initialCounterState,
    setCounters: (counters) => set({ counters }),
    clearCounters: () => set({ counters: null }),

    load: (projectId) => {
      set({ projectId, counters: null, loadError: null });
      track(countersApi.get(projectId)).then(
        (counters) => apply(projectId, counters),
        (reason: unknown) => get().projectId === projectId && set({ loadError: String(reason) }),
      );
    },

    step: (projectId, delta) => fire(projectId, () => countersApi.incrementMain(projectId, delta)),
    stepSubcounter: (projectId, subcounterId, delta) =>
      fire(projectId, () => countersApi.incrementSub(projectId, subcounterId, delta)),
    setRow: (projectId, counterId, value) => fire(projectId, () => countersApi.setRow(projectId, counterId, value)),

    updateSubcounter: (projectId, subcounterId, patch) => updateWhenSettled(projectId, subcounterId, patch),

    addSubcounter: async (projectId, label, patch) => {
      const added = await track(countersApi.addSub(projectId, label));
      const created = added.subcounters[added.subcounters.length - 1]!;
      // The new one is not in the store yet: its record is the answer's.
      return inTurn(() => send(projectId, () => countersApi.updateSub(projectId, { ...created, ...patch })));
    },

    deleteSubcounter: (projectId, subcounterId) =>
      send(projectId, () => countersApi.deleteSub(projectId, subcounterId)),

    reorder: (projectId, droppedIds) =>
      asWaitingEdit(projectId, async () => {
        const counters = get().counters;
        if (counters === null) return;
        const positions = new Map(droppedIds.map((id, position) => [id, position]));
        const moved = droppedIds.filter((id, position) =>
          counters.subcounters.some((s) => s.id === id && s.sort_order !== position),
        );
        set({
          counters: {
            ...counters,
            subcounters: counters.subcounters.map((s) =>
              positions.has(s.id) ? { ...s, sort_order: positions.get(s.id)! } : s,
            ),
          },
        });
        let last: CounterFile | null = null;
        for (const id of moved) {
          try {
            last = await inTurn(() => {
              const record = { ...subcounterNow(projectId, id), sort_order: positions.get(id)! };
              return track(countersApi.updateSub(projectId, record));
            });
            keepForClosed(projectId, last);
          } catch (reason) {
            last = null;
            console.error('[counters]', String(reason));
          }
        }
        if (last !== null) apply(projectId, last);
      }),
  };
});

// Answers still on their way for a closed project find another project id and are dropped from the
// store; edits still waiting keep building on them.
whenProjectCloses(() => {
  const { projectId, counters } = useCounterStore.getState();
  if (projectId !== null && counters !== null && editsWaiting.has(projectId)) closedCopies.set(projectId, counters);
  useCounterStore.setState(initialCounterState);
});
