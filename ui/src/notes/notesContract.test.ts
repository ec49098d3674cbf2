// Replays note scenarios through the page tests' fake and through the headless command runner,
// so the fake cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/notes/notesContract.test.ts

import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunnerIn, writeProjectRecord, type Step } from '../testing/runnerSession';
import { createFakeNotes, makeNote } from './testing/fakeNotes';

const base = scratchFolder('notes-contract');

const gauge = makeNote('n1', 'Gauge', '2026-01-02T00:00:00+00:00');
// Its text file is missing.
const yarn = makeNote('n2', 'Yarn', '2026-01-01T00:00:00+00:00');
const texts = { n1: '# Gauge\n20 sts' };
// Text files that are there but cannot be read: one saved in Latin-1 by another editor, and a
// folder in the file's place.
const latin1 = Buffer.from('Café yarn, 20 sts', 'latin1');
const folderInPlace = 'Is a directory (os error 21)';

const p = { projectId: 'p1' };
const steps: Step[] = [
  ['list_notes', p],
  ['get_note_content', { ...p, noteId: 'n1' }],
  ['get_note_content', { ...p, noteId: 'n2' }],
  ['get_note_content', { ...p, noteId: 'nope' }],
  ['get_note_content', { ...p, noteId: 'latin' }],
  ['get_note_content', { ...p, noteId: 'folder' }],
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
  // Notes are made only in a project that exists: not in one that is gone, nor in a folder
  // without project.json.
  ['create_note', { projectId: 'missing', title: 'X' }],
  ['create_note', { projectId: 'bare', title: 'X' }],
  ['list_notes', { projectId: 'bare' }],
  ['delete_note', { projectId: 'missing', noteId: 'n1' }],
  ['list_notes', { projectId: 'missing' }],
  // Nor is a text read there as a note never saved: it may be wherever the folder went.
  ['get_note_content', { projectId: 'missing', noteId: 'n1' }],
  ['get_note_content', { projectId: 'bare', noteId: 'n1' }],
];

describe.skipIf(!haveRunner)('the fake note commands against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    const notes = join(workspace, 'projects', 'p1', 'notes');
    writeProjectRecord(workspace, 'p1');
    mkdirSync(notes, { recursive: true });
    mkdirSync(join(workspace, 'projects', 'bare', 'notes'), { recursive: true });
    for (const note of [gauge, yarn]) writeFileSync(join(notes, `${note.id}.meta.json`), JSON.stringify(note, null, 2));
    writeFileSync(join(notes, 'n1.md'), texts.n1);
    writeFileSync(join(notes, 'latin.md'), latin1);
    mkdirSync(join(notes, 'folder.md'));
    // Not a note: left out of the list without an error.
    writeFileSync(join(notes, 'broken.meta.json'), '{"version":1');
    const real = throughRunnerIn(workspace, steps, base);
    const fake = await throughFake(
      createFakeNotes({ p1: { notes: [gauge, yarn], texts: { ...texts, latin: new Uint8Array(latin1) }, unreadable: { folder: folderInPlace } } })
        .handlers,
      steps,
    );
    expect(normaliseAnswers(fake, 'uuids')).toEqual(normaliseAnswers(real, 'uuids'));
    expect(readFileSync(join(notes, 'latin.md'))).toEqual(latin1);
    expect(existsSync(join(workspace, 'projects', 'missing'))).toBe(false);
    expect(readdirSync(join(workspace, 'projects', 'bare', 'notes'))).toEqual([]);
  });
});
