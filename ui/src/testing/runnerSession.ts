// Plays one list of commands through a page-side fake and through the headless command runner,
// so that the fakes the page tests lean on cannot drift from what the native side answers.
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run <a contract test>
//
// Without the runner (default: ../build/purlwick-cmd) the contract tests are skipped with a note.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, expect } from 'vitest';
import type { FakeHandler } from '../shell/testing/fakeBridge';
import { makeProject } from './fakeNative';

export const runnerPath = process.env.PURLWICK_CMD ?? resolve(__dirname, '../../../build/purlwick-cmd');
export const haveRunner = existsSync(runnerPath);
if (!haveRunner) {
  console.warn(`contract test skipped: no command runner at ${runnerPath} (build the purlwick-cmd target and set PURLWICK_CMD)`);
}

export type Step = [cmd: string, args?: Record<string, unknown>];
export type Answer = { ok: unknown } | { err: string };

// A scratch folder for one test file, removed once its tests are done.
export function scratchFolder(name: string): string {
  const folder = mkdtempSync(join(tmpdir(), `purlwick-${name}-`));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Each step's answer from the fake, as the bridge hands it to the page (a JSON copy).
export async function throughFake(handlers: Record<string, FakeHandler>, steps: Step[]): Promise<Answer[]> {
  const answers: Answer[] = [];
  for (const [cmd, args = {}] of steps) {
    const handler = handlers[cmd];
    if (!handler) throw new Error(`the fake has no ${cmd}`);
    try {
      answers.push({ ok: JSON.parse(JSON.stringify((await handler(args)) ?? null)) });
    } catch (reason) {
      answers.push({ err: String(reason) });
    }
  }
  return answers;
}

// A valid project.json for `id` in the workspace folder: the native side writes notes and
// annotations only into a project that has one.
export function writeProjectRecord(workspace: string, id: string): void {
  const folder = join(workspace, 'projects', id);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'project.json'), JSON.stringify(makeProject({ id, title: id }), null, 2));
}

let dialogFiles = 0;

// Each step's answer from the runner, one request line per step. `dialogs` are the folder
// picker's answers in turn (null: cancelled); `scratch` holds the file that lists them.
export function throughRunner(steps: Step[], dialogs: (string | null)[], scratch: string): Answer[] {
  const dialogsFile = join(scratch, `dialogs-${++dialogFiles}.json`);
  writeFileSync(dialogsFile, JSON.stringify(dialogs));
  const input = steps.map(([cmd, args = {}], id) => JSON.stringify({ id, cmd, args })).join('\n') + '\n';
  const run = spawnSync(runnerPath, ['--dialogs', dialogsFile], { input, encoding: 'utf8', timeout: 30_000 });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split('\n').map((line) => JSON.parse(line) as { id: number } & Answer);
  lines.sort((a, b) => a.id - b.id);
  // One answer for every request, none twice.
  expect(lines.map(({ id }) => id)).toEqual(steps.map((_step, id) => id));
  return lines.map(({ id: _id, ...answer }) => answer as Answer);
}

// The same, with `folder` chosen as the workspace before the first step.
export function throughRunnerIn(folder: string, steps: Step[], scratch: string): Answer[] {
  const [chosen, ...answers] = throughRunner([['choose_workspace'], ...steps], [folder], scratch);
  expect(chosen).toEqual({ ok: folder });
  return answers;
}

const timeStamp = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?\+00:00$/;
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const randomPrefix = /^([0-9a-f]{8})-(.+)$/;

// Clocks and random ids differ between the two sides: time stamps are blanked, and each random
// id becomes an ordinal by first appearance, so that the same id must stand in the same places.
//   'uuids':    whole random UUIDs become <id N>;
//   'prefixes': ids made of a random eight-digit prefix and a readable rest become #N-rest;
//   'none':     ids are compared as they are.
export function normaliseAnswers(answers: Answer[], ids: 'uuids' | 'prefixes' | 'none'): unknown {
  const ordinals = new Map<string, string>();
  const ordinal = (key: string) => {
    if (!ordinals.has(key)) ordinals.set(key, String(ordinals.size + 1));
    return ordinals.get(key)!;
  };
  return JSON.parse(JSON.stringify(answers), (_key, value: unknown) => {
    if (typeof value !== 'string') return value;
    if (timeStamp.test(value)) return '<time>';
    if (ids === 'uuids' && uuid.test(value)) return `<id ${ordinal(value)}>`;
    const prefixed = ids === 'prefixes' ? randomPrefix.exec(value) : null;
    if (prefixed) return `#${ordinal(prefixed[1])}-${prefixed[2]}`;
    return value;
  });
}
