// Replays bundle export and import scenarios through the page tests' stand-in and through the
// headless command runner, so the stand-in cannot drift from the native side. Skipped without a
// runner:
//
//   PURLWICK_CMD=/path/to/purlwick-cmd npx vitest run src/projects/bundles/bundlesContract.test.ts

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { ImportResult } from '../../api/types';
import { makeProject } from '../../testing/fakeNative';
import { haveRunner, scratchFolder, throughFake, throughRunner, type Answer, type Step } from '../../testing/runnerSession';
import { createFakeBundles, type BundleFile, type BundleProject } from './testing/fakeBundles';

const base = scratchFolder('bundles-contract');

const OLD = '2026-01-02T10:00:00.123456789+00:00';
const NEW = '2026-03-04T15:30:00.987654321+00:00';
const mine = (id: string, title: string): BundleProject => ({ id, title, updated_at: OLD });
const theirs = (id: string, title: string): BundleProject => ({ id, title, updated_at: NEW });

const source = [theirs('p-hat', 'Hat'), theirs('p-sock', 'Sock'), theirs('p-mitt', 'Mitt'), theirs('p-scarf', 'Scarf'), theirs('p-cowl', 'Cowl')];
const target = [mine('p-hat', 'Hat (mine)'), mine('p-sock', 'Sock (mine)')];
// Stored copies that can't be read, by what their project.json holds: nothing of them is read.
const unreadable: Record<string, string> = { 'p-scarf': '', 'p-cowl': '{"id": "p-cowl", "title": ' };

function seed(workspace: string, projects: BundleProject[]) {
  for (const project of projects) {
    mkdirSync(join(workspace, 'projects', project.id), { recursive: true });
    const record = makeProject({ ...project, created_at: OLD });
    writeFileSync(join(workspace, 'projects', project.id, 'project.json'), JSON.stringify(record, null, 2));
  }
}

// The native side handles the projects of an all-projects bundle in no particular order.
function sorted(answers: Answer[]): Answer[] {
  return answers.map((answer) => {
    if (!('ok' in answer) || answer.ok === null || typeof answer.ok !== 'object' || !('type' in answer.ok)) return answer;
    const result = { ...(answer.ok as ImportResult) };
    result.imported = [...result.imported].sort();
    if (result.type === 'conflict') result.conflicts = [...result.conflicts].sort((a, b) => a.project_id.localeCompare(b.project_id));
    return { ok: result };
  });
}

describe.skipIf(!haveRunner)('the bundle stand-in against the command runner', () => {
  it('exports and imports alike, conflicts (unreadable stored copies among them) and overwrites included', async () => {
    const sourceWs = join(base, 'source');
    const targetWs = join(base, 'target');
    const all = join(base, 'all-projects.zip');
    const hat = join(base, 'hat.zip');
    seed(sourceWs, source);
    seed(targetWs, target);
    for (const [id, text] of Object.entries(unreadable)) {
      mkdirSync(join(targetWs, 'projects', id), { recursive: true });
      writeFileSync(join(targetWs, 'projects', id, 'project.json'), text);
    }
    // A folder left without its project.json holds no project: p-mitt imports into it.
    mkdirSync(join(targetWs, 'projects', 'p-mitt', 'notes'), { recursive: true });
    writeFileSync(join(targetWs, 'projects', 'p-mitt', 'notes', 'stray.md'), 'left behind');
    const files: Record<string, BundleFile> = {};

    const exports: Step[] = [['export_all_projects'], ['export_all_projects'], ['export_project', { projectId: 'p-hat' }], ['export_project', { projectId: 'p-gone' }]];
    const exported = throughRunner([['choose_workspace'], ...exports], [sourceWs, all, null, hat], base).slice(1);
    const fakeSource = createFakeBundles({ onDisk: source, files, picks: [all, null, hat] });
    expect(await throughFake(fakeSource.handlers, exports)).toEqual(exported);

    const call = (overwriteIds: string[], from: { filePath?: string; fileBytes?: number[] } = {}): Step => [
      'import_project',
      { filePath: from.filePath ?? null, fileBytes: from.fileBytes ?? null, overwriteIds },
    ];
    const hatBytes = [...readFileSync(hat)];
    const imports: Step[] = [
      call([]),
      call([]),
      call(['p-hat'], { filePath: all }),
      call([], { filePath: hat }),
      call([], { fileBytes: hatBytes }),
      call(['p-hat'], { fileBytes: hatBytes }),
      call([], { filePath: join(base, 'missing.zip') }),
      call([], { fileBytes: [1, 2, 3] }),
      call(['p-sock', 'p-mitt'], { filePath: all }),
      // An unreadable stored copy is replaced like any other.
      call(['p-scarf'], { filePath: all }),
      call([], { filePath: all }),
    ];
    const imported = throughRunner([['choose_workspace'], ...imports], [targetWs, null, all], base).slice(1);
    const onDisk = [...target, ...Object.keys(unreadable).map((id) => ({ id, title: '', updated_at: '' }))];
    const fakeTarget = createFakeBundles({ onDisk, files, picks: [null, all], sentBytes: { bytes: hatBytes, file: files[hat]! } });
    expect(sorted(await throughFake(fakeTarget.handlers, imports))).toEqual(sorted(imported));
  });
});
