// @vitest-environment node
import { join } from 'node:path';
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
    ['a feature module, a stand-in', 'src/counters/Widget.tsx', './fakeCounters', [testSupportOnly]],
    ['a feature module, fixtures', 'src/annotations/Widget.tsx', './annotationFixtures', [testSupportOnly]],
    ['a composition module, testing/', 'src/app/Widget.tsx', '../testing/resetStores', [testSupportOnly]],
    ['a shared module, testing/', 'src/kit/widget.ts', '../testing/nativeRules', [testSupportOnly]],
    ['a feature module, another feature', 'src/counters/Widget.tsx', '../patterns/patternStore', [noCrossFeature]],
    ['a feature test, testing/', 'src/counters/Widget.test.tsx', '../testing/resetStores', []],
    ['a shared test, testing/', 'src/kit/widget.test.ts', '../testing/nativeRules', []],
    ['a stand-in, testing/', 'src/counters/fakeWidget.ts', '../testing/nativeRules', []],
    ['a feature module, a shared folder', 'src/counters/Widget.tsx', '../kit/shownColor', []],
  ])('%s', async (_case, file, from, messages) => {
    expect(await importMessages(file, from)).toEqual(messages);
  });
});
