// Replays annotation scenarios through the page tests' stand-in and through the headless command
// runner, so the stand-in cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/annotations/annotationsContract.test.ts

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, type Step } from '../testing/runnerSession';
import { annotationFiles, makeBar, makePage } from './annotationFixtures';

const base = scratchFolder('annotations-contract');

const line = '[{"type":"line","id":"s1","points":[0.1,0.1,0.4,0.4],"normalized":true,"color":"#c2723a","strokeWidth":3,"opacity":1}]';
const drawn = makePage({
  pattern_id: 'pat-1',
  page: 0,
  navigation_bars: [makeBar({ id: 'nav-a' }), makeBar({ id: 'nav-b', axis: 'vertical', thickness: 12.5 })],
  markup_layer: line,
  updated_at: '2026-03-01T10:00:00.000Z',
});

const at = (page: number, projectId = 'p1') => ({ patternId: 'pat-1', page, projectId });
const steps: Step[] = [
  ['get_annotations', at(0)],
  ['save_annotations', { annotation: drawn, projectId: 'p1' }],
  ['get_annotations', at(0)],
  // A save lands on the page its own record names.
  ['save_annotations', { annotation: { ...drawn, page: 2, markup_layer: '' }, projectId: 'p1' }],
  ['get_annotations', at(2)],
  ['get_annotations', at(1)],
  ['get_annotations', at(0, 'p2')],
  ['save_annotations', { annotation: { ...drawn, navigation_bars: [] }, projectId: 'p1' }],
  ['get_annotations', at(0)],
  ['get_annotations', { patternId: '../pat-1', page: 0, projectId: 'p1' }],
  ['save_annotations', { annotation: drawn, projectId: '../p1' }],
];

describe.skipIf(!haveRunner)('the stand-in annotation commands against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    mkdirSync(join(workspace, 'projects', 'p1'), { recursive: true });
    mkdirSync(join(workspace, 'projects', 'p2'), { recursive: true });
    const real = throughRunnerIn(workspace, steps, base);
    const fake = await throughFake(annotationFiles().handlers, steps);
    expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
  });
});
