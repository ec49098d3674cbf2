// @vitest-environment node
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const uiDir = join(__dirname, '..');
const eslint = new ESLint({ cwd: uiDir });

// The import-path messages that one module would get, given its place and one import.
async function importMessages(file: string, from: string): Promise<string[]> {
  const [result] = await eslint.lintText(`import * as m from '${from}';\nexport const used = m;\n`, {
    filePath: join(uiDir, file),
  });
  return result!.messages
    .filter((m) => m.ruleId === 'import-x/no-restricted-paths')
    .map((m) => m.message.replace(/^Unexpected path "[^"]*" imported in restricted zone\. /, ''));
}

const testSupportOnly = 'Only tests and stand-ins use the test support.';
const noCrossFeature =
  'Feature folders do not import each other: move the shared piece to a shared folder or compose in src/app.';

describe('import paths', () => {
  it.each([
    ['a feature module, testing/', 'src/counters/Widget.tsx', '../testing/resetStores', [testSupportOnly]],
    ['a feature module, a stand-in', 'src/counters/Widget.tsx', './testing/fakeCounters', [testSupportOnly]],
    ['a feature module, fixtures', 'src/annotations/Widget.tsx', './testing/annotationFixtures', [testSupportOnly]],
    ['a feature module, viewer layout stand-ins', 'src/patterns/Widget.tsx', './testing/viewerSupport', [testSupportOnly]],
    ['a feature module, editor stand-ins', 'src/notes/Widget.tsx', './testing/editorStandIns', [testSupportOnly]],
    ['a shared module, its own stand-in', 'src/shell/widget.ts', './testing/fakeBridge', [testSupportOnly]],
    ['a composition module, a feature stand-in', 'src/app/Widget.tsx', '../projects/testing/fakeProjectCommands', [testSupportOnly]],
    ['a composition module, testing/', 'src/app/Widget.tsx', '../testing/resetStores', [testSupportOnly]],
    ['a shared module, testing/', 'src/kit/widget.ts', '../testing/nativeRules', [testSupportOnly]],
    ['a feature module, another feature', 'src/counters/Widget.tsx', '../patterns/patternStore', [noCrossFeature]],
    ['a feature test, testing/', 'src/counters/Widget.test.tsx', '../testing/resetStores', []],
    ['a shared test, testing/', 'src/kit/widget.test.ts', '../testing/nativeRules', []],
    ['a feature test, its own stand-ins', 'src/patterns/Widget.test.tsx', './testing/viewerSupport', []],
    ['a stand-in, testing/', 'src/counters/testing/fakeWidget.ts', '../../testing/nativeRules', []],
    ['a stand-in, another stand-in', 'src/counters/testing/fakeWidget.ts', '../../shell/testing/fakeBridge', []],
    ['a feature module, a shared folder', 'src/counters/Widget.tsx', '../kit/shownColor', []],
  ])('%s', async (_case, file, from, messages) => {
    expect(await importMessages(file, from)).toEqual(messages);
  });
});

// Test support is known by its folder alone: a helper that only tests use, left beside the shipped
// modules, would be open to them. So every module outside testing/ folders that is not a test must
// be part of the page, reached by imports from its entry.
describe('test support lives in testing/ folders', () => {
  const srcDir = join(uiDir, 'src');
  const modules = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) return modules(path);
      return /\.tsx?$/.test(entry.name) ? [path] : [];
    });
  const resolveImport = (from: string, spec: string): string | undefined =>
    ['', '.ts', '.tsx', '/index.ts']
      .map((suffix) => resolve(dirname(from), spec) + suffix)
      .find((path) => existsSync(path) && statSync(path).isFile());

  it('every other module is reached from the entry', () => {
    const reached = new Set<string>();
    const pending = [join(srcDir, 'main.tsx')];
    while (pending.length > 0) {
      const file = pending.pop()!;
      if (reached.has(file)) continue;
      reached.add(file);
      for (const [, spec] of readFileSync(file, 'utf8').matchAll(/(?:from|import)\s*\(?\s*['"](\.{1,2}\/[^'"]+)['"]/g)) {
        const target = resolveImport(file, spec!);
        if (target) pending.push(target);
      }
    }
    const unreached = modules(srcDir)
      .map((file) => relative(srcDir, file))
      .filter((path) => !/\.test\.tsx?$/.test(path) && !/(^|\/)testing\//.test(path))
      .filter((path) => !reached.has(join(srcDir, path)));
    expect(unreached).toEqual([]);
  });
});
