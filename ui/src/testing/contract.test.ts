// Replays the fake native model's scenarios against the headless command runner, so that the
// page tests' fake cannot drift from what the native side answers.
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/testing/contract.test.ts
//
// Without the runner (default: ../build/purlwick-cmd) the test is skipped with a note.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { createFakeNative } from './fakeNative';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunner, type Step } from './runnerSession';
import { makeMossTheme } from './themeFixtures';

const moss = makeMossTheme('custom-0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9');

const base = scratchFolder('contract');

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
        // A project whose folder is gone.
        ['get_project', { projectId: 'p9-gone' }],
        ['touch_project', { projectId: 'p9-gone' }],
      ],
    },
  ];
}

describe.skipIf(!haveRunner)('the fake native side against the command runner', () => {
  it.each(scenarios().map((scenario) => [scenario.name, scenario] as const))(
    '%s',
    async (_name, scenario) => {
      const real = throughRunner(scenario.steps, scenario.dialogs, base);
      const fake = await throughFake(createFakeNative({ dialogs: scenario.dialogs }).handlers, scenario.steps);
      expect(normaliseAnswers(fake, 'prefixes')).toEqual(normaliseAnswers(real, 'prefixes'));
    },
  );
});
