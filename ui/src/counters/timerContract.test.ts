// Replays work-timer scenarios through the page tests' fake and through the headless command
// runner, so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/counters/timerContract.test.ts

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, writeProjectRecord, type Step } from '../testing/runnerSession';
import { createFakeTimer } from './testing/fakeTimer';

const base = scratchFolder('timer-contract');

// Sessions that close with 0 seconds whenever they are closed, so both sides agree on totals.
const seeded = {
  future: { total_seconds: 100, active_session_started_at: '2999-01-01T00:00:00+00:00' },
  garbled: { total_seconds: 7, active_session_started_at: 'yesterday' },
  idle: { total_seconds: 42, active_session_started_at: null },
};

// Timer files that are there but cannot be read, and what reading each gives.
const latin1Bytes = Buffer.from('{"version":1,"total_seconds":5400,"active_session_started_at":null,"sessions":[],"note":"Café"}', 'latin1');
const unreadable = {
  'not-json': { file: 'not json', error: 'JSON error: expected ident at line 1 column 2' },
  latin1: { file: latin1Bytes, error: 'IO error: stream did not contain valid UTF-8' },
  folder: { file: null, error: 'IO error: Is a directory (os error 21)' },
};

const at = (projectId: string) => ({ projectId });
const steps: Step[] = [
  ['get_timer', at('fresh')],
  ['start_timer', at('fresh')],
  ['start_timer', at('fresh')],
  ['get_timer', at('fresh')],
  ['get_timer', at('fresh')],
  ['start_timer', at('fresh')],
  ['stop_timer', at('fresh')],
  ['stop_timer', at('fresh')],
  ['get_timer', at('future')],
  ['start_timer', at('future')],
  ['stop_timer', at('garbled')],
  ['get_timer', at('idle')],
  ['start_timer', at('idle')],
  ['reset_timer', at('idle')],
  ['get_timer', at('idle')],
  // No project, or a folder without project.json: nothing is read or written.
  ...['missing', 'bare'].flatMap((id): Step[] => [
    ['get_timer', at(id)],
    ['start_timer', at(id)],
    ['stop_timer', at(id)],
    ['reset_timer', at(id)],
  ]),
  ['get_timer', at('../fresh')],
  ...Object.keys(unreadable).flatMap((id): Step[] => [
    ['get_timer', at(id)],
    ['start_timer', at(id)],
    ['stop_timer', at(id)],
  ]),
  // Reset replaces even a file that cannot be read.
  ['reset_timer', at('not-json')],
  ['get_timer', at('not-json')],
  // But not a folder in its place.
  ['reset_timer', at('folder')],
  ['get_timer', at('folder')],
];

describe.skipIf(!haveRunner)('the fake timer commands against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    const timerFile = (id: string) => join(workspace, 'projects', id, 'timer.json');
    writeProjectRecord(workspace, 'fresh');
    for (const [id, timer] of Object.entries(seeded)) {
      writeProjectRecord(workspace, id);
      writeFileSync(timerFile(id), JSON.stringify({ version: 1, ...timer, sessions: [] }, null, 2));
    }
    mkdirSync(join(workspace, 'projects', 'bare'), { recursive: true });
    writeFileSync(timerFile('bare'), JSON.stringify({ version: 1, ...seeded.idle, sessions: [] }));
    for (const [id, { file }] of Object.entries(unreadable)) {
      writeProjectRecord(workspace, id);
      if (file === null) mkdirSync(timerFile(id));
      else writeFileSync(timerFile(id), file);
    }
    const real = throughRunnerIn(workspace, steps, base);
    const errors = Object.fromEntries(Object.entries(unreadable).map(([id, { error }]) => [id, error]));
    const fake = await throughFake(createFakeTimer({ fresh: {}, ...seeded }, errors).handlers, steps);
    expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
    // The refused commands left the files as they were.
    expect(readFileSync(timerFile('latin1'))).toEqual(latin1Bytes);
    expect(JSON.parse(readFileSync(timerFile('bare'), 'utf8'))).toMatchObject(seeded.idle);
  });
});
