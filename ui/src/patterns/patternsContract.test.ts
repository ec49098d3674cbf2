// Replays pattern library scenarios through the page tests' stand-in and through the headless
// command runner, so the stand-in cannot drift from the native side. Skipped without a runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/patterns/patternsContract.test.ts

import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { PatternMeta } from '../api/types';
import { haveRunner, normaliseAnswers, scratchFolder, throughFake, throughRunner, throughRunnerIn, type Step } from '../testing/runnerSession';
import { createFakePatterns, type StoredPattern } from './testing/fakePatterns';

const base = scratchFolder('patterns-contract');

const bytes = (text: string) => [...Buffer.from(text, 'latin1')];
const pdf = bytes('%PDF-1.4 not a real document');
const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3];
const jpeg = [0xff, 0xd8, 0xff, 0xe0, 0, 16];
// Two pages, without a cross-reference table: the native reader rebuilds it.
const twoPages = bytes(
  '%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>endobj\n' +
    '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\n4 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\n' +
    'trailer<</Root 1 0 R>>\n%%EOF\n',
);

function stored(id: string, filename: string, created_at: string, data: number[]): StoredPattern {
  const meta: PatternMeta = { version: 1, id, title: `Seeded ${id}`, filename, file_type: 'image', page_count: null, created_at };
  return { meta, bytes: data };
}
const seeded = [
  stored('older', 'chart.JPEG', '2026-01-01T00:00:00+00:00', jpeg),
  stored('newer', 'scan', '2026-02-01T00:00:00+00:00', bytes('plain bytes')),
];

const steps: Step[] = [
  ['list_patterns'],
  ['get_pattern_asset_uri', { patternId: 'older' }],
  ['get_pattern_asset_uri', { patternId: 'newer' }],
  ['get_pattern_asset_uri', { patternId: 'gone' }],
  ['get_pattern_asset_uri', { patternId: '..' }],
  ['import_pattern_data', { title: 'Cable chart', filename: 'scan', data: pdf }],
  ['import_pattern_data', { title: 'Mislabelled', filename: 'photo.pdf', data: png }],
  ['import_pattern_data', { title: 'By name', filename: 'Swatch.JPG', data: bytes('no signature') }],
  ['import_pattern_data', { title: 'Unknown', filename: 'notes.txt', data: bytes('hello') }],
  ['import_pattern_data', { title: 'No name', filename: 'noext', data: [] }],
  ['import_pattern_data', { title: 'Bad name', filename: 'a/b.pdf', data: pdf }],
  ['import_pattern_data', { title: 'Dot name', filename: '..', data: pdf }],
  ['import_pattern', { title: 'Two pages' }],
  ['import_pattern', { title: 'Dismissed' }],
  ['import_pattern', { title: 'Text' }],
  ['import_pattern', { title: 'No extension' }],
  ['import_pattern', { title: 'Gone' }],
  ['import_pattern', { title: 'Unreadable PDF' }],
  ['import_pattern', { title: 'Photo' }],
  ['delete_pattern', { patternId: 'older' }],
  ['delete_pattern', { patternId: 'older' }],
  ['delete_pattern', { patternId: 'a\\b' }],
  ['list_patterns'],
];

describe.skipIf(!haveRunner)('the pattern library stand-in against the command runner', () => {
  it('answers every step alike', async () => {
    const workspace = join(base, 'ws');
    for (const { meta, bytes: data } of seeded) {
      const folder = join(workspace, 'patterns', meta.id);
      mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, 'meta.json'), JSON.stringify(meta, null, 2));
      writeFileSync(join(folder, meta.filename), Buffer.from(data));
    }
    // The files the open dialog picks in turn, and what the native side finds in them.
    const files = {
      [join(base, 'two-pages.pdf')]: { bytes: twoPages, pageCount: 2 },
      [join(base, 'notes.txt')]: { bytes: bytes('hello') },
      [join(base, 'chart')]: { bytes: png },
      [join(base, 'broken.PDF')]: { bytes: pdf, pageCount: null },
      [join(base, 'photo.jpeg')]: { bytes: jpeg },
    };
    for (const [path, file] of Object.entries(files)) writeFileSync(path, Buffer.from(file.bytes));
    const picks = [join(base, 'two-pages.pdf'), null, join(base, 'notes.txt'), join(base, 'chart'), join(base, 'gone.pdf'), join(base, 'broken.PDF'), join(base, 'photo.jpeg')];
    const fake = createFakePatterns(seeded, { files, picks: [...picks] });
    const [chosen, ...real] = throughRunner([['choose_workspace'], ...steps], [workspace, ...picks], base);
    expect(chosen).toEqual({ ok: workspace });
    const faked = await throughFake(fake.handlers, steps);
    expect(normaliseAnswers(faked, 'uuids')).toEqual(normaliseAnswers(real, 'uuids'));

    // The imported files come back as they went in.
    const firstImport = (real[5] as { ok: PatternMeta }).ok;
    const [again] = throughRunnerIn(workspace, [['get_pattern_asset_uri', { patternId: firstImport.id }]], base);
    const fakeImport = (faked[5] as { ok: PatternMeta }).ok;
    expect(await throughFake(fake.handlers, [['get_pattern_asset_uri', { patternId: fakeImport.id }]])).toEqual([again]);
  });
});
