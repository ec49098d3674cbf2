// Replays annotation scenarios through the page tests' stand-in and through the headless command
// runner, so the stand-in cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/annotations/annotationsContract.test.ts

import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { AnnotationPage, NavigationBar } from '../api/types';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, writeProjectRecord, type Step } from '../testing/runnerSession';
import { annotationFiles, makeBar, makePage } from './testing/annotationFixtures';

const base = scratchFolder('annotations-contract');

// Records found on disk: one as saved, and one filed under page 2 that names page 7, which is
// answered as stored.
const stored = makePage({ navigation_bars: [makeBar()], markup_layer: '[{"type":"stroke"}]', updated_at: '2026-02-03T04:05:06.789+00:00' });
const misfiled = makePage({ page: 7 });
const { thickness: _dropped, ...barWithoutThickness } = makeBar({ id: 'nav-2', axis: 'vertical', opacity: 1 });

const line = '[{"type":"line","id":"s1","points":[0.1,0.1,0.4,0.4],"normalized":true,"color":"#c2723a","strokeWidth":3,"opacity":1}]';
const drawn = makePage({
  pattern_id: 'pat-1',
  page: 0,
  navigation_bars: [makeBar({ id: 'nav-a' }), makeBar({ id: 'nav-b', axis: 'vertical', thickness: 12.5 })],
  markup_layer: line,
  updated_at: '2026-03-01T10:00:00.000Z',
});

const at = (page: number, projectId = 'p1', patternId = 'pat-1') => ({ patternId, page, projectId });

interface Scenario {
  name: string;
  // Projects (folder and project.json) made before the replay, and records written into p1's
  // annotations folder.
  projects: string[];
  files: Record<string, AnnotationPage>;
  // Files in p1's annotations folder that cannot be read (null: a folder in the file's place),
  // with the error text reading each gives.
  unreadable?: Record<string, { file: Buffer | null; error: string }>;
  steps: Step[];
}

const scenarios: Scenario[] = [
  {
    name: 'records already on disk, a project that does not exist, names that leave the folder',
    projects: ['p1'],
    files: { 'pat-1-p0': stored, 'pat-1-p2': misfiled },
    steps: [
      ['get_annotations', at(0)],
      ['get_annotations', at(2)],
      ['get_annotations', at(3)],
      ['get_annotations', at(0, 'p2')],
      ['save_annotations', { annotation: makePage({ page: 1, navigation_bars: [barWithoutThickness as NavigationBar], updated_at: '2026-03-01T10:00:00+00:00' }), projectId: 'p1' }],
      ['get_annotations', at(1)],
      // No such project: the save is refused and writes nothing.
      ['save_annotations', { annotation: makePage({ pattern_id: 'pat-2', markup_layer: 'not even json' }), projectId: 'new-project' }],
      ['get_annotations', at(0, 'new-project', 'pat-2')],
      ['save_annotations', { annotation: { ...stored, navigation_bars: [] }, projectId: 'p1' }],
      ['get_annotations', at(0)],
      ['get_annotations', at(0, 'p1', '../pat-1')],
      ['get_annotations', at(0, '..')],
      ['save_annotations', { annotation: makePage({ pattern_id: 'a/b' }), projectId: 'p1' }],
    ],
  },
  {
    name: 'saves into empty project folders and reads them back',
    projects: ['p1', 'p2'],
    files: {},
    steps: [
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
      ['get_annotations', at(0, 'p1', '../pat-1')],
      ['save_annotations', { annotation: drawn, projectId: '../p1' }],
    ],
  },
  {
    name: 'page files that are there but cannot be read',
    projects: ['p1'],
    files: {},
    unreadable: {
      'pat-1-p4': { file: Buffer.from('{"version":1,"note":"Café"}', 'latin1'), error: 'IO error: stream did not contain valid UTF-8' },
      'pat-1-p5': { file: null, error: 'IO error: Is a directory (os error 21)' },
    },
    steps: [
      ['get_annotations', at(4)],
      ['get_annotations', at(5)],
      ['get_annotations', at(6)],
      // A save, which the page sends only for a record it read or to start a page over, replaces
      // the file.
      ['save_annotations', { annotation: { ...drawn, page: 4 }, projectId: 'p1' }],
      ['get_annotations', at(4)],
      ['get_annotations', at(5)],
      // A folder in the file's place stays, even for a page started over.
      ['save_annotations', { annotation: makePage({ page: 5, updated_at: '2026-03-01T10:00:00.000Z' }), projectId: 'p1' }],
      ['get_annotations', at(5)],
    ],
  },
];

describe.skipIf(!haveRunner)('the annotation stand-in against the command runner', () => {
  it.each(scenarios.map((scenario, index) => [scenario.name, index, scenario] as const))(
    'answers every step alike: %s',
    async (_name, index, { projects, files, unreadable = {}, steps }) => {
      const workspace = join(base, `ws-${index}`);
      for (const project of projects) writeProjectRecord(workspace, project);
      const folder = join(workspace, 'projects', 'p1', 'annotations');
      const seeded: Record<string, AnnotationPage> = {};
      for (const [name, record] of Object.entries(files)) {
        mkdirSync(folder, { recursive: true });
        writeFileSync(join(folder, `${name}.json`), JSON.stringify(record, null, 2));
        seeded[`p1/${name}`] = record;
      }
      const errors: Record<string, string> = {};
      for (const [name, { file, error }] of Object.entries(unreadable)) {
        mkdirSync(folder, { recursive: true });
        if (file === null) mkdirSync(join(folder, `${name}.json`));
        else writeFileSync(join(folder, `${name}.json`), file);
        errors[`p1/${name}`] = error;
      }
      const real = throughRunnerIn(workspace, steps, base);
      const fake = await throughFake(annotationFiles(seeded, projects, errors).handlers, steps);
      expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
      // A save refused for a missing project made no folder for it.
      expect(existsSync(join(workspace, 'projects', 'new-project'))).toBe(false);
      for (const [name, { file }] of Object.entries(unreadable)) {
        if (file === null) expect(statSync(join(folder, `${name}.json`)).isDirectory()).toBe(true);
      }
    },
  );
});
