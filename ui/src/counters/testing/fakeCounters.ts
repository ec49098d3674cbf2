// An in-memory model of the native counter commands for page tests: same records, same step
// and wrap rules, same error texts.

import type { CounterFile, Subcounter } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';

export function makeSubcounter(fields: Partial<Subcounter> & { id: string }): Subcounter {
  return {
    label: fields.id.toUpperCase(),
    color: null,
    current_row: 1,
    is_linked: false,
    repeat_start: null,
    repeat_end: null,
    is_archived: false,
    sort_order: 0,
    show_repeat_info: false,
    repeat_count: 0,
    ...fields,
  };
}

export function makeCounters(fields: { main?: Partial<CounterFile['main']>; subcounters?: Subcounter[] } = {}): CounterFile {
  return {
    version: 1,
    main: { id: 'ctr-main', label: 'Main Row', current_row: 0, target_rows: null, ...fields.main },
    subcounters: fields.subcounters ?? [],
    updated_at: '2026-01-01T00:00:00+00:00',
  };
}

function stepSub(sub: Subcounter, delta: number): void {
  const before = sub.current_row;
  sub.current_row = (before + delta) | 0;
  if (sub.repeat_end === null) return;
  const start = sub.repeat_start ?? 1;
  const end = sub.repeat_end;
  // Only a row inside the range wraps; below the start only to undo a wrap past the end.
  if (before < start || before > end) return;
  if (sub.current_row > end) {
    sub.current_row = start;
    sub.repeat_count = (sub.repeat_count + 1) | 0;
  } else if (sub.current_row < start && sub.repeat_count > 0) {
    sub.current_row = end;
    sub.repeat_count -= 1;
  }
}

// The order the page shows: ascending sort_order, ties in stored order.
function shownOrder(subs: Subcounter[]): Subcounter[] {
  return [...subs].sort((a, b) => a.sort_order - b.sort_order);
}

export interface FakeCounters {
  handlers: Record<string, FakeHandler>;
  // The stored record of a project.
  file(projectId: string): CounterFile;
}

let uuid = 0;

// `files` holds each project's counters.json; a project without one answers an IO error.
// `projects` are the projects that exist (hold project.json), by default those with counters:
// a write into any other is refused as not found, before its counters are read.
export function createFakeCounters(
  files: Record<string, CounterFile>,
  projects: string[] = Object.keys(files),
): FakeCounters {
  const stored = new Map(Object.entries(files).map(([id, file]) => [id, structuredClone(file)]));
  const existing = new Set(projects);
  let stamp = 0;

  const withFile = (change: (file: CounterFile, args: Record<string, unknown>) => void): FakeHandler => (args) => {
    const projectId = args.projectId as string;
    if (!existing.has(projectId)) throw `Not found: ${projectId}`;
    const file = stored.get(projectId);
    if (!file) throw 'IO error: No such file or directory (os error 2)';
    change(file, args);
    stamp += 1;
    file.updated_at = new Date(Date.UTC(2026, 0, 2) + stamp * 1000).toISOString().replace('Z', '+00:00');
    return structuredClone(file);
  };
  const findSub = (file: CounterFile, id: string): Subcounter => {
    const sub = file.subcounters.find((s) => s.id === id);
    if (!sub) throw `Not found: ${id}`;
    return sub;
  };
  const int32 = (value: unknown): number => {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < -(2 ** 31) || value >= 2 ** 31) {
      throw `invalid args \`value\` for command \`set_counter_row\`: invalid value: integer \`${String(value)}\`, expected i32`;
    }
    return value;
  };

  const handlers: Record<string, FakeHandler> = {
    get_counters: (args) => {
      const file = stored.get(args.projectId as string);
      if (!file) throw 'IO error: No such file or directory (os error 2)';
      return structuredClone(file);
    },
    increment_main: withFile((file, args) => {
      const delta = args.delta as number;
      file.main.current_row += delta;
      for (const sub of file.subcounters) if (sub.is_linked) stepSub(sub, delta);
    }),
    increment_subcounter: withFile((file, args) => stepSub(findSub(file, args.subcounterId as string), args.delta as number)),
    set_counter_row: withFile((file, args) => {
      const value = int32(args.value);
      if (args.counterId === 'ctr-main') file.main.current_row = value;
      else findSub(file, args.counterId as string).current_row = value;
    }),
    add_subcounter: withFile((file, args) => {
      uuid += 1;
      file.subcounters.push(
        makeSubcounter({
          id: `00000000-0000-4000-8000-${String(uuid).padStart(12, '0')}`,
          label: args.label as string,
          sort_order: file.subcounters.length,
        }),
      );
    }),
    update_subcounter: withFile((file, args) => {
      const sent = args.subcounter as Subcounter;
      const index = file.subcounters.findIndex((s) => s.id === sent.id);
      if (index < 0) throw `Not found: ${sent.id}`;
      file.subcounters[index] = { ...sent, current_row: file.subcounters[index]!.current_row };
    }),
    delete_subcounter: withFile((file, args) => {
      findSub(file, args.subcounterId as string);
      file.subcounters = file.subcounters.filter((s) => s.id !== args.subcounterId);
      shownOrder(file.subcounters).forEach((s, position) => (s.sort_order = position));
    }),
  };

  return {
    handlers,
    file: (projectId) => structuredClone(stored.get(projectId)!),
  };
}

export interface SlowCounters {
  handlers: Record<string, FakeHandler>;
  // Applies and answers the oldest command still held.
  answerNext(): void;
  // How many commands are held.
  waiting(): number;
}

// A slow disk: every command but `get_counters` is applied and answered only when the test lets it,
// in the order the commands arrived (the native side runs them one at a time).
export function slowCounters(fake: FakeCounters): SlowCounters {
  const held: (() => void)[] = [];
  const handlers: Record<string, FakeHandler> = { ...fake.handlers };
  for (const [cmd, handler] of Object.entries(fake.handlers)) {
    if (cmd === 'get_counters') continue;
    handlers[cmd] = (args) =>
      new Promise((resolve, reject) =>
        held.push(() => {
          try {
            resolve(handler(args));
          } catch (reason) {
            reject(reason as Error);
          }
        }),
      );
  }
  return {
    handlers,
    answerNext: () => held.shift()!(),
    waiting: () => held.length,
  };
}
