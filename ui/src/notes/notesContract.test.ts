// Replays note scenarios through the page tests' fake and through the headless command runner,
// so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/notes/notesContract.test.ts

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { createFakeNotes, makeNote } from './fakeNotes';

const runner = process.env.PURLWICK_CMD ?? resolve(__dirname, '../../../build/purlwick-cmd');
const haveRunner = existsSync(runner);

type Step = [cmd: string, args: Record<string, unknown>];
type Answer = { ok: unknown } | { err: string };

const base = mkdtempSync(join(tmpdir(), 'purlwick-notes-contract-'));
afterAll(() => rmSync(base, { recursive: true, force: true }));

const gauge = makeNote('n1', 'Gauge', '2026-01-02T00:00:00+00:00');
// Its text file is missing.
const yarn = makeNote('n2', 'Yarn', '2026-01-01T00:00:00+00:00');
const texts = { n1: '# Gauge\n20 sts' };

const p = { projectId: 'p1' };
const steps: Step[] = [
  ['list_notes', p],
  ['get_note_content', { ...p, noteId: 'n1' }],
  ['get_note_content', { ...p, noteId: 'n2' }],
  ['get_note_content', { ...p, noteId: 'nope' }],
  ['create_note', { ...p, title: '  Raw title  ' }],
  ['save_note', { ...p, noteId: 'n1', content: 'new text\n' }],
  ['get_note_content', { ...p, noteId: 'n1' }],
  ['save_note', { ...p, noteId: 'ghost', content: 'orphan' }],
  ['get_note_content', { ...p, noteId: 'ghost' }],
  ['rename_note', { ...p, noteId: 'n2', title: '' }],
  ['rename_note', { ...p, noteId: 'nope', title: 'X' }],
  ['list_notes', p],
  ['delete_note', { ...p, noteId: 'n1' }],
  ['delete_note', { ...p, noteId: 'nope' }],
  ['list_notes', p],
  ['list_notes', { projectId: 'missing' }],
];

// Random ids and clocks differ between the two sides.
function normalise(answers: Answer[]): unknown {
  const ids = new Map<string, string>();
  return JSON.parse(JSON.stringify(answers), (_key, value: unknown) => {
    if (typeof value !== 'string') return value;
    if (/^\d{4}-\d{2}-\d{2}T[\d:.]+\+00:00$/.test(value)) return '<time>';
    if (/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(value)) {
      if (!ids.has(value)) ids.set(value, `<id ${ids.size + 1}>`);
      return ids.get(value);
    }
    return value;
  });
}

async function throughFake(): Promise<Answer[]> {
  const { handlers } = createFakeNotes({ p1: { notes: [gauge, yarn], texts } });
  const answers: Answer[] = [];
  for (const [cmd, args] of steps) {
    try {
      answers.push({ ok: JSON.parse(JSON.stringify((await handlers[cmd]!(args)) ?? null)) });
    } catch (reason) {
      answers.push({ err: String(reason) });
    }
  }
  return answers;
}

function throughRunner(): Answer[] {
  const workspace = join(base, 'ws');
  const notes = join(workspace, 'projects', 'p1', 'notes');
  mkdirSync(notes, { recursive: true });
  for (const note of [gauge, yarn]) writeFileSync(join(notes, `${note.id}.meta.json`), JSON.stringify(note, null, 2));
  writeFileSync(join(notes, 'n1.md'), texts.n1);
  // Not a note: left out of the list without an error.
  writeFileSync(join(notes, 'broken.meta.json'), '{"version":1');
  const dialogs = join(base, 'dialogs.json');
  writeFileSync(dialogs, JSON.stringify([workspace]));
  const all: Step[] = [['choose_workspace', {}], ...steps];
  const input = all.map(([cmd, args], id) => JSON.stringify({ id, cmd, args })).join('\n') + '\n';
  const run = spawnSync(runner, ['--dialogs', dialogs], { input, encoding: 'utf8', timeout: 30_000 });
  expect(run.status, run.stderr).toBe(0);
  const lines = run.stdout.trim().split('\n').map((line) => JSON.parse(line) as { id: number } & Answer);
  lines.sort((x, y) => x.id - y.id);
  return lines.slice(1).map(({ id: _id, ...answer }) => answer as Answer);
}

describe.skipIf(!haveRunner)('the fake note commands against the command runner', () => {
  it('answers every step alike', async () => {
    const real = throughRunner();
    expect(real).toHaveLength(steps.length);
    expect(normalise(await throughFake())).toEqual(normalise(real));
  });
});
