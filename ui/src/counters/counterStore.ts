import { create } from 'zustand';
import { countersApi } from '../api/commands';
import type { CounterFile, Subcounter } from '../api/types';
import { whenProjectCloses } from '../stores/projectStore';

export const MAIN_COUNTER_ID = 'ctr-main';

// The fields of a sub-counter that its card, the dialog and a drop change.
export type SubcounterPatch = Partial<Omit<Subcounter, 'id'>>;

export interface CounterState {
  // The project whose counters are on show, and its counters as the native side last answered
  // them, with a dropped order still being stored shown over them (null while loading).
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
  // Shows a dropped order at once, and until its last answer, and stores the rows whose place
  // changed one after the other, each on the latest answer.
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

// Edits that build a record and have not finished yet, by project.
const editsWaiting = new Map<string, number>();

// The latest answer for the project on show, and for a closed project whose edits still wait:
// every record is built on it. The store is emptied at a close, but those edits still go out.
const answers = new Map<string, CounterFile>();

// Orders dropped and still being stored. Until a drop's last answer the screen shows its order
// over every answer, which holds the order from before the rows not yet stored.
interface Drop {
  projectId: string;
  positions: Map<string, number>;
}
const drops: Drop[] = [];

function withDrops(projectId: string, counters: CounterFile): CounterFile {
  const own = drops.filter((d) => d.projectId === projectId);
  if (own.length === 0) return counters;
  return {
    ...counters,
    subcounters: counters.subcounters.map((s) => ({
      ...s,
      sort_order: own.reduce((order, d) => d.positions.get(s.id) ?? order, s.sort_order),
    })),
  };
}

const openProject = () => useCounterStore.getState().projectId;

function forgetIdleAnswers(): void {
  for (const id of [...answers.keys()]) if (id !== openProject() && !editsWaiting.has(id)) answers.delete(id);
}

async function asWaitingEdit<T>(projectId: string, edit: () => Promise<T>): Promise<T> {
  editsWaiting.set(projectId, (editsWaiting.get(projectId) ?? 0) + 1);
  try {
    return await edit();
  } finally {
    const left = editsWaiting.get(projectId)! - 1;
    if (left > 0) editsWaiting.set(projectId, left);
    else {
      editsWaiting.delete(projectId);
      forgetIdleAnswers();
    }
  }
}

export const useCounterStore = create<CounterState>()((set, get) => {
  // Every counter command answers the whole record. It is shown while its project is on show;
  // otherwise only edits still waiting for that project keep it.
  const apply = (projectId: string, counters: CounterFile) => {
    if (get().projectId !== projectId && !answers.has(projectId)) return;
    answers.set(projectId, counters);
    show(projectId);
  };
  const show = (projectId: string) => {
    const latest = answers.get(projectId);
    if (get().projectId === projectId && latest !== undefined) set({ counters: withDrops(projectId, latest) });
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
  // In its turn, sends the sub-counter as last answered with the patch on top; `unanswered` stands
  // in for a sub-counter no answer holds yet.
  const updateInTurn = (projectId: string, subcounterId: string, patch: SubcounterPatch, unanswered?: Subcounter) =>
    inTurn(() => {
      const latest = answers.get(projectId)?.subcounters.find((s) => s.id === subcounterId) ?? unanswered;
      if (!latest) throw new Error(`Not found: ${subcounterId}`);
      return send(projectId, () => countersApi.updateSub(projectId, { ...latest, ...patch }));
    });

  return {
    ...initialCounterState,
    setCounters: (counters) => {
      const projectId = get().projectId;
      if (projectId === null) set({ counters });
      else apply(projectId, counters);
    },
    clearCounters: () => set({ counters: null }),

    load: (projectId) => {
      set({ projectId, counters: null, loadError: null });
      forgetIdleAnswers();
      track(countersApi.get(projectId)).then(
        (counters) => apply(projectId, counters),
        (reason: unknown) => get().projectId === projectId && set({ loadError: String(reason) }),
      );
    },

    step: (projectId, delta) => fire(projectId, () => countersApi.incrementMain(projectId, delta)),
    stepSubcounter: (projectId, subcounterId, delta) =>
      fire(projectId, () => countersApi.incrementSub(projectId, subcounterId, delta)),
    setRow: (projectId, counterId, value) => fire(projectId, () => countersApi.setRow(projectId, counterId, value)),

    updateSubcounter: (projectId, subcounterId, patch) =>
      asWaitingEdit(projectId, () => updateInTurn(projectId, subcounterId, patch)),

    addSubcounter: (projectId, label, patch) =>
      asWaitingEdit(projectId, async () => {
        const added = await track(countersApi.addSub(projectId, label));
        const created = added.subcounters[added.subcounters.length - 1]!;
        // An answer after the add's already holds the new one; until then its record is the add's.
        return updateInTurn(projectId, created.id, patch, created);
      }),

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
        const drop = { projectId, positions };
        drops.push(drop);
        show(projectId);
        let lastStored = false;
        try {
          for (const id of moved) {
            try {
              await updateInTurn(projectId, id, { sort_order: positions.get(id)! });
              lastStored = true;
            } catch (reason) {
              lastStored = false;
              console.error('[counters]', String(reason));
            }
          }
        } finally {
          const at = drops.indexOf(drop);
          if (at >= 0) drops.splice(at, 1);
        }
        // A last row that failed leaves the dropped order on show until the next answer.
        if (lastStored) show(projectId);
      }),
  };
});

// A fresh page: no project, and nothing on its way or waiting.
export function resetCounterStore(): void {
  inFlight.clear();
  turn = Promise.resolve();
  editsWaiting.clear();
  answers.clear();
  drops.length = 0;
  useCounterStore.setState(initialCounterState);
}

// Answers still on their way for a closed project find another project id and never reach the
// screen; edits still waiting keep building on them.
whenProjectCloses(() => {
  useCounterStore.setState(initialCounterState);
  forgetIdleAnswers();
});
