// Replays the fake native model's scenarios against the headless command runner, so that the
// page tests' fake cannot drift from what the native side answers.
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/testing/contract.test.ts
//
// Without the runner (default: ../build/purlwick-cmd) the test is skipped with a note.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { CustomTheme } from '../api/types';
import { createFakeNative } from './fakeNative';

const runner = process.env.PURLWICK_CMD ?? resolve(__dirname, '../../../build/purlwick-cmd');
const haveRunner = existsSync(runner);
if (!haveRunner) {
  console.warn(`contract test skipped: no command runner at ${runner} (build the purlwick-cmd target and set PURLWICK_CMD)`);
}

type Step = [cmd: string, args?: Record<string, unknown>];
type Answer = { ok: unknown } | { err: string };

const moss: CustomTheme = {
  id: 'custom-0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9',
  label: 'Moss',
  colors: {
    bg: '#f0f4ea', surface: '#e6eedc', surface_alt: '#d8e4c8', border: '#b8c8a0', text: '#1c2810',
    text_muted: '#5a6a48', primary: '#4a7a2a', primary_fg: '#ffffff', accent: '#8aa050',
    success: '#3a8a3a', warning: '#b08020', danger: '#a83030',
  },
};

const base = mkdtempSync(join(tmpdir(), 'purlwick-contract-'));
afterAll(() => rmSync(base, { recursive: true, force: true }));

interface Scenario {
  name: string;
  dialogs: (string | null)[];
  steps: Step[];
}

function scenarios(): Scenario[] {
  const first = join(base, 'first');
  const second = join(base, 'second');
  const third = join(base, 'third');
  for (const dir of [first, second, third]) mkdirSync(dir, { recursive: true });
  return [
    {
      name: 'a fresh start, before any folder is chosen',
      dialogs: [null],
      steps: [
        ['get_workspace_path'],
        ['get_workspace_settings'],
        ['update_workspace_settings', { settings: { theme: 'latte', last_open_project_id: null, portrait_counters_bottom: false } }],
        ['save_custom_themes', { customThemes: [] }],
        ['list_projects'],
        ['create_project', { title: 'Hat' }],
        ['choose_workspace'],
        ['get_workspace_path'],
      ],
    },
    {
      name: 'choosing a folder, keeping its settings and themes',
      dialogs: [null, first, second, first],
      steps: [
        ['choose_workspace'],
        ['choose_workspace'],
        ['get_workspace_path'],
        ['get_workspace_settings'],
        ['update_workspace_settings', { settings: { theme: 'mint', last_open_project_id: 'p1-hat', portrait_counters_bottom: true } }],
        ['save_custom_themes', { customThemes: [moss] }],
        // A custom theme list sent with the settings is ignored.
        ['update_workspace_settings', { settings: { theme: moss.id, last_open_project_id: null, portrait_counters_bottom: true, custom_themes: [] } }],
        ['get_workspace_settings'],
        ['choose_workspace'],
        ['get_workspace_settings'],
        ['choose_workspace'],
        ['get_workspace_settings'],
      ],
    },
    {
      name: 'creating and listing projects',
      dialogs: [third],
      steps: [
        ['choose_workspace'],
        ['list_projects'],
        ['create_project', { title: 'Cabled Autumn Sweater' }],
        ['create_project', { title: 'Cabled Autumn Sweater' }],
        ['create_project', { title: 'Ærmel ★ 2 — for Mum' }],
        ['create_project', { title: '★★★' }],
        ['create_project', { title: 'A very long project title that goes on and on past forty bytes' }],
        ['list_projects'],
      ],
    },
  ];
}

// Random parts and clocks differ between the two sides; give each random id prefix an ordinal
// and blank the time stamps.
function normalise(answers: Answer[]): unknown {
  const prefixes = new Map<string, string>();
  const walk = (value: unknown): unknown => {
    if (typeof value === 'string') {
      if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?\+00:00$/.test(value)) return '<time>';
      const id = /^([0-9a-f]{8})-(.+)$/.exec(value);
      if (id && !value.startsWith('custom-')) {
        if (!prefixes.has(id[1])) prefixes.set(id[1], `#${prefixes.size + 1}`);
        return `${prefixes.get(id[1])}-${id[2]}`;
      }
      return value;
    }
    if (Array.isArray(value)) return value.map(walk);
    if (value && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, walk(v)]));
    }
    return value;
  };
  return walk(answers);
}

async function throughFake(scenario: Scenario): Promise<Answer[]> {
  const { handlers } = createFakeNative({ dialogs: scenario.dialogs });
  const answers: Answer[] = [];
  for (const [cmd, args = {}] of scenario.steps) {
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

function throughRunner(scenario: Scenario, index: number): Answer[] {
  const dialogs = join(base, `dialogs-${index}.json`);
  writeFileSync(dialogs, JSON.stringify(scenario.dialogs));
  const input = scenario.steps.map(([cmd, args = {}], id) => JSON.stringify({ id, cmd, args })).join('\n') + '\n';
  const run = spawnSync(runner, ['--dialogs', dialogs], { input, encoding: 'utf8', timeout: 30_000 });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split('\n').map((line) => JSON.parse(line) as { id: number } & Answer);
  lines.sort((a, b) => a.id - b.id);
  return lines.map(({ id: _id, ...answer }) => answer as Answer);
}

describe.skipIf(!haveRunner)('the fake native side against the command runner', () => {
  it.each(scenarios().map((scenario, index) => [scenario.name, scenario, index] as const))(
    '%s',
    async (_name, scenario, index) => {
      const real = throughRunner(scenario, index);
      expect(real).toHaveLength(scenario.steps.length);
      expect(normalise(await throughFake(scenario))).toEqual(normalise(real));
    },
  );
});
