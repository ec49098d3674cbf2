// Replays counter scenarios through the page tests' fake and through the headless command
// runner, so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/counters/countersContract.test.ts

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { CounterFile } from '../api/types';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, writeProjectRecord, type Step } from '../testing/runnerSession';
import { createFakeCounters, makeCounters, makeSubcounter } from './testing/fakeCounters';

const base = scratchFolder('counters-contract');

const seeded: CounterFile = makeCounters({
  main: { target_rows: 40 },
  subcounters: [
    makeSubcounter({ id: 'a', label: 'Cable', is_linked: true, repeat_start: 1, repeat_end: 3, show_repeat_info: true }),
    makeSubcounter({ id: 'b', label: 'Sleeve', current_row: 5, sort_order: 1 }),
    makeSubcounter({ id: 'c', label: 'Old', is_linked: true, repeat_start: 2, is_archived: true, sort_order: 2, current_row: 2 }),
    makeSubcounter({ id: 'd', label: 'Ends', is_linked: true, repeat_end: 2, sort_order: 3, current_row: 2 }),
    makeSubcounter({ id: 'e', label: 'Set-up', is_linked: true, repeat_start: 4, repeat_end: 5, sort_order: 4 }),
    makeSubcounter({ id: 'f', label: 'Above', repeat_start: 1, repeat_end: 4, sort_order: 1, current_row: 9 }),
    makeSubcounter({ id: 'g', label: 'Border', repeat_start: 3, repeat_end: 6, sort_order: 5 }),
  ],
});

const p = { projectId: 'p1' };
const steps: Step[] = [
  ['get_counters', p],
  ...Array.from({ length: 4 }, (): Step => ['increment_main', { ...p, delta: 1 }]),
  ...Array.from({ length: 6 }, (): Step => ['increment_main', { ...p, delta: -1 }]),
  ['increment_subcounter', { ...p, subcounterId: 'b', delta: -1 }],
  ['increment_subcounter', { ...p, subcounterId: 'f', delta: -1 }],
  // Set-up rows up into the range, then a "−" at its first row.
  ...[1, 1, -1, -1].map((delta): Step => ['increment_subcounter', { ...p, subcounterId: 'g', delta }]),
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
  // A project with counters but without project.json is gone: nothing is written into it.
  ['increment_main', { projectId: 'p-gone', delta: 1 }],
  ['add_subcounter', { projectId: 'p-gone', label: 'Cuff' }],
  ['increment_main', { projectId: 'missing', delta: 1 }],
  ['get_counters', { projectId: 'p-gone' }],
  // One that exists without counters.json.
  ['increment_main', { projectId: 'p-bare', delta: 1 }],
];

describe.skipIf(!haveRunner)('the fake counter commands against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    for (const id of ['p1', 'p-gone']) {
      mkdirSync(join(workspace, 'projects', id), { recursive: true });
      writeFileSync(join(workspace, 'projects', id, 'counters.json'), JSON.stringify(seeded, null, 2));
    }
    writeProjectRecord(workspace, 'p1');
    writeProjectRecord(workspace, 'p-bare');
    const real = throughRunnerIn(workspace, steps, base);
    const fake = await throughFake(createFakeCounters({ p1: seeded, 'p-gone': seeded }, ['p1', 'p-bare']).handlers, steps);
    expect(normaliseAnswers(fake, 'uuids')).toEqual(normaliseAnswers(real, 'uuids'));
  });
});
