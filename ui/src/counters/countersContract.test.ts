// Replays counter scenarios through the page tests' fake and through the headless command
// runner, so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/counters/countersContract.test.ts

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { CounterFile } from '../api/types';
import { createFakeCounters, makeCounters, makeSubcounter } from './fakeCounters';

const runner = process.env.PURLWICK_CMD ?? resolve(__dirname, '../../../build/purlwick-cmd');
const haveRunner = existsSync(runner);

type Step = [cmd: string, args: Record<string, unknown>];
type Answer = { ok: unknown } | { err: string };

const base = mkdtempSync(join(tmpdir(), 'purlwick-counters-contract-'));
afterAll(() => rmSync(base, { recursive: true, force: true }));

const seeded: CounterFile = makeCounters({
  main: { target_rows: 40 },
  subcounters: [
    makeSubcounter({ id: 'a', label: 'Cable', is_linked: true, repeat_start: 1, repeat_end: 3, show_repeat_info: true }),
    makeSubcounter({ id: 'b', label: 'Sleeve', current_row: 5, sort_order: 1 }),
    makeSubcounter({ id: 'c', label: 'Old', is_linked: true, repeat_start: 2, is_archived: true, sort_order: 2, current_row: 2 }),
    makeSubcounter({ id: 'd', label: 'Ends', is_linked: true, repeat_end: 2, sort_order: 3, current_row: 2 }),
  ],
});

const p = { projectId: 'p1' };
const steps: Step[] = [
  ['get_counters', p],
  ...Array.from({ length: 4 }, (): Step => ['increment_main', { ...p, delta: 1 }]),
  ...Array.from({ length: 6 }, (): Step => ['increment_main', { ...p, delta: -1 }]),
  ['increment_subcounter', { ...p, subcounterId: 'b', delta: -1 }],
  ['increment_subcounter', { ...p, subcounterId: 'zz', delta: 1 }],
  ['set_counter_row', { ...p, counterId: 'ctr-main', value: -5 }],
  ['set_counter_row', { ...p, counterId: 'a', value: 99 }],
  ['set_counter_row', { ...p, counterId: 'zz', value: 1 }],
  ['set_counter_row', { ...p, counterId: 'ctr-main', value: 2 ** 31 }],
  ['add_subcounter', { ...p, label: ' Cuff ' }],
  ['update_subcounter', { ...p, subcounter: { ...seeded.subcounters[1], label: 'Left', color: '#22c55e', current_row: 1000, sort_order: 7, repeat_count: 4 } }],
  ['update_subcounter', { ...p, subcounter: { ...seeded.subcounters[1], id: 'zz' } }],
  ['delete_subcounter', { ...p, subcounterId: 'a' }],
  ['delete_subcounter', { ...p, subcounterId: 'a' }],
  ['get_counters', p],
  ['get_counters', { projectId: 'missing' }],
];

// Random ids and clocks differ between the two sides.
function normalise(answers: Answer[]): unknown {
  const ids = new Map<string, string>();
  return JSON.parse(JSON.stringify(answers), (_key, value: unknown) => {
    if (typeof value !== 'string') return value;
    if (/^\d{4}-\d{2}-\d{2}T[\d:.]+\+00:00$/.test(value)) return '<time>';
    if (/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(value)) {
      if (!ids.has(value)) ids.set(value, `<id ${ids.size + 1}>`);
      return ids.get(value);
    }
    return value;
  });
}

async function throughFake(): Promise<Answer[]> {
  const { handlers } = createFakeCounters({ p1: seeded });
  const answers: Answer[] = [];
  for (const [cmd, args] of steps) {
    try {
      answers.push({ ok: JSON.parse(JSON.stringify((await handlers[cmd]!(args)) ?? null)) });
    } catch (reason) {
      answers.push({ err: String(reason) });
    }
  }
  return answers;
}

function throughRunner(): Answer[] {
  const workspace = join(base, 'ws');
  mkdirSync(join(workspace, 'projects', 'p1'), { recursive: true });
  writeFileSync(join(workspace, 'projects', 'p1', 'counters.json'), JSON.stringify(seeded, null, 2));
  const dialogs = join(base, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify([workspace]));
  const all: Step[] = [['choose_workspace', {}], ...steps];
  const input = all.map(([cmd, args], id) => JSON.stringify({ id, cmd, args })).join('\n') + '\n';
  const run = spawnSync(runner, ['--dialogs', dialogs], { input, encoding: 'utf8', timeout: 30_000 });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split('\n').map((line) => JSON.parse(line) as { id: number } & Answer);
  lines.sort((x, y) => x.id - y.id);
  return lines.slice(1).map(({ id: _id, ...answer }) => answer as Answer);
}

describe.skipIf(!haveRunner)('the fake counter commands against the command runner', () => {
  it('answers every step alike', async () => {
    const real = throughRunner();
    expect(real).toHaveLength(steps.length);
    expect(normalise(await throughFake())).toEqual(normalise(real));
  });
});
