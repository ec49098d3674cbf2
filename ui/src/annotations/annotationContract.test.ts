// Replays annotation scenarios through the page tests' stand-in and through the headless command
// runner, so the stand-in cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/annotations/annotationContract.test.ts

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { NavigationBar } from '../api/types';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, type Step } from '../testing/runnerSession';
import { annotationFiles, makeBar, makePage } from './annotationFixtures';

const base = scratchFolder('annotation-contract');

const stored = makePage({ navigation_bars: [makeBar()], markup_layer: '[{"type":"stroke"}]', updated_at: '2026-02-03T04:05:06.789+00:00' });
// A record filed under one page that names another is answered as stored.
const misfiled = makePage({ page: 7 });
const { thickness: _dropped, ...barWithoutThickness } = makeBar({ id: 'nav-2', axis: 'vertical', opacity: 1 });

const steps: Step[] = [
  ['get_annotations', { patternId: 'pat-1', page: 0, projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 2, projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 3, projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 0, projectId: 'p2' }],
  ['save_annotations', { annotation: makePage({ page: 1, navigation_bars: [barWithoutThickness as NavigationBar], updated_at: '2026-03-01T10:00:00+00:00' }), projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 1, projectId: 'p1' }],
  ['save_annotations', { annotation: makePage({ pattern_id: 'pat-2', markup_layer: 'not even json' }), projectId: 'new-project' }],
  ['get_annotations', { patternId: 'pat-2', page: 0, projectId: 'new-project' }],
  ['save_annotations', { annotation: { ...stored, navigation_bars: [] }, projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 0, projectId: 'p1' }],
  ['get_annotations', { patternId: '../pat-1', page: 0, projectId: 'p1' }],
  ['get_annotations', { patternId: 'pat-1', page: 0, projectId: '..' }],
  ['save_annotations', { annotation: makePage({ pattern_id: 'a/b' }), projectId: 'p1' }],
];

describe.skipIf(!haveRunner)('the annotation stand-in against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    const folder = join(workspace, 'projects', 'p1', 'annotations');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'pat-1-p0.json'), JSON.stringify(stored, null, 2));
    writeFileSync(join(folder, 'pat-1-p2.json'), JSON.stringify(misfiled, null, 2));
    const real = throughRunnerIn(workspace, steps, base);
    const fake = await throughFake(annotationFiles({ 'p1/pat-1-p0': stored, 'p1/pat-1-p2': misfiled }).handlers, steps);
    expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
  });
});
