// Replays the project-command fake against the headless command runner, so the project screen's
// tests cannot drift from what the native side answers.
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/projects/fakeProjectCommands.contract.test.ts

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Project } from '../../api/types';
import { makeProject } from '../../testing/fakeNative';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, type Step } from '../../testing/runnerSession';
import { fakeProjectCommands } from './fakeProjectCommands';

const base = scratchFolder('projects-contract');

const hat = makeProject({
  id: 'aaaa0000-hat',
  title: 'Hat',
  tags: ['wool', 'aran'],
  last_open_pattern_id: 'pat-1',
  last_open_page: 2,
  last_open_zoom: 1.5,
  last_open_scroll_x: 0.25,
  last_open_scroll_y: 0.5,
  created_at: '2026-01-01T00:00:00+00:00',
  updated_at: '2026-01-01T00:00:00+00:00',
});
const sock = makeProject({
  id: 'bbbb1111-sock',
  title: 'Sock',
  status: 'complete',
  tags: ['Aran', 'wool'],
  created_at: '2026-01-02T00:00:00+00:00',
  updated_at: '2026-01-02T00:00:00+00:00',
});

// The page's copy of the viewing position is stale: the stored one must win.
const edited: Project = {
  ...hat,
  title: 'Cap',
  status: 'hibernating',
  yarn: ['Rios', ''],
  needles: ['4mm'],
  tags: ['zebra', 'aran'],
  timer_enabled: true,
  last_open_page: 9,
  last_open_zoom: null,
};

const steps: Step[] = [
  ['get_project', { projectId: hat.id }],
  ['list_all_tags'],
  ['update_project', { project: edited }],
  ['get_project', { projectId: hat.id }],
  ['list_all_tags'],
  ['touch_project', { projectId: sock.id }],
  ['list_projects'],
  ['delete_project', { projectId: hat.id }],
  ['delete_project', { projectId: hat.id }],
  ['get_project', { projectId: hat.id }],
  ['touch_project', { projectId: hat.id }],
  ['update_project', { project: edited }],
  ['list_projects'],
];

describe.skipIf(!haveRunner)('the project-command fake against the command runner', () => {
  it('reads, saves, touches, lists and deletes projects alike', async () => {
    const folder = join(base, 'workspace');
    for (const project of [hat, sock]) {
      mkdirSync(join(folder, 'projects', project.id), { recursive: true });
      writeFileSync(join(folder, 'projects', project.id, 'project.json'), JSON.stringify(project, null, 2));
    }
    const real = throughRunnerIn(folder, steps, base);
    const fake = await throughFake(fakeProjectCommands([hat, sock]).handlers, steps);
    // Only the clocks differ: ids are fixed on both sides.
    expect(normaliseAnswers(fake, 'none')).toEqual(normaliseAnswers(real, 'none'));
  });
});
