// Replays work-timer scenarios through the page tests' fake and through the headless command
// runner, so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/counters/timerContract.test.ts

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, type Step } from '../testing/runnerSession';
import { createFakeTimer } from './testing/fakeTimer';

const base = scratchFolder('timer-contract');

// Sessions that close with 0 seconds whenever they are closed, so both sides agree on totals.
const seeded = {
  future: { total_seconds: 100, active_session_started_at: '2999-01-01T00:00:00+00:00' },
  garbled: { total_seconds: 7, active_session_started_at: 'yesterday' },
  idle: { total_seconds: 42, active_session_started_at: null },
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
  ['get_timer', at('missing')],
  ['start_timer', at('missing')],
  ['stop_timer', at('missing')],
  ['reset_timer', at('missing')],
  ['get_timer', at('../fresh')],
];

describe.skipIf(!haveRunner)('the fake timer commands against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    mkdirSync(join(workspace, 'projects', 'fresh'), { recursive: true });
    for (const [id, timer] of Object.entries(seeded)) {
      mkdirSync(join(workspace, 'projects', id), { recursive: true });
      writeFileSync(join(workspace, 'projects', id, 'timer.json'), JSON.stringify({ version: 1, ...timer, sessions: [] }, null, 2));
    }
    const real = throughRunnerIn(workspace, steps, base);
    const fake = await throughFake(createFakeTimer({ fresh: {}, ...seeded }).handlers, steps);
    expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
  });
});
