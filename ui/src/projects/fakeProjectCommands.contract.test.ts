// Replays the project-command fake against the headless command runner, so the project screen's
// tests cannot drift from what the native side answers.
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/projects/fakeProjectCommands.contract.test.ts

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { Project } from '../api/types';
import { makeProject } from '../testing/fakeNative';
import { fakeProjectCommands } from './fakeProjectCommands';

const runner = process.env.PURLWICK_CMD ?? resolve(__dirname, '../../../build/purlwick-cmd');
const haveRunner = existsSync(runner);

type Step = [cmd: string, args?: Record<string, unknown>];
type Answer = { ok: unknown } | { err: string };

const base = mkdtempSync(join(tmpdir(), 'purlwick-projects-contract-'));
afterAll(() => rmSync(base, { recursive: true, force: true }));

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

// Clocks differ between the two sides: blank every time stamp the native side writes.
function normalise(answers: Answer[]): unknown {
  return JSON.parse(
    JSON.stringify(answers).replace(/"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?\+00:00"/g, '"<time>"'),
  );
}

async function throughFake(): Promise<Answer[]> {
  const { handlers } = fakeProjectCommands([hat, sock]);
  const answers: Answer[] = [];
  for (const [cmd, args = {}] of steps) {
    try {
      answers.push({ ok: JSON.parse(JSON.stringify((await handlers[cmd]!(args)) ?? null)) });
    } catch (reason) {
      answers.push({ err: String(reason) });
    }
  }
  return answers;
}

function throughRunner(): Answer[] {
  const folder = join(base, 'workspace');
  for (const project of [hat, sock]) {
    mkdirSync(join(folder, 'projects', project.id), { recursive: true });
    writeFileSync(join(folder, 'projects', project.id, 'project.json'), JSON.stringify(project, null, 2));
  }
  const dialogs = join(base, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify([folder]));
  const all: Step[] = [['choose_workspace'], ...steps];
  const input = all.map(([cmd, args = {}], id) => JSON.stringify({ id, cmd, args })).join('\n') + '\n';
  const run = spawnSync(runner, ['--dialogs', dialogs], { input, encoding: 'utf8', timeout: 30_000 });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split('\n').map((line) => JSON.parse(line) as { id: number } & Answer);
  lines.sort((a, b) => a.id - b.id);
  expect(lines[0]).toEqual({ id: 0, ok: folder });
  return lines.slice(1).map(({ id: _id, ...answer }) => answer as Answer);
}

describe.skipIf(!haveRunner)('the project-command fake against the command runner', () => {
  it('reads, saves, touches, lists and deletes projects alike', async () => {
    const real = throughRunner();
    expect(real).toHaveLength(steps.length);
    expect(normalise(await throughFake())).toEqual(normalise(real));
  });
});
