import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import { importX } from 'eslint-plugin-import-x';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import globals from 'globals';

// Paths are taken from this folder, wherever eslint is started.
const uiDir = fileURLToPath(new URL('.', import.meta.url));
const srcDir = fileURLToPath(new URL('./src', import.meta.url));

// Folders every part of the page may use; they import only each other.
const sharedFolders = ['api', 'kit', 'shell', 'stores', 'themes'];
const sharedRootModules = ['./platform.ts'];
// The composition (screens and start-up that put the features together) and the test support may
// import anything.
const openFolders = ['app', 'testing'];
// Every other folder under src/ is a feature: it may use itself and the shared folders, never
// another feature.
const featureFolders = readdirSync(srcDir, { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name)
  .filter((name) => !sharedFolders.includes(name) && !openFolders.includes(name));

// The test support: tests, and every module in a testing/ folder (src/testing/ for what all areas
// share, <area>/testing/ for an area's own stand-ins and helpers). Only the test support may use
// it, so nothing shipped reaches a feature through it.
const supportFolders = 'src/**/testing/**';
const testSupportFiles = ['**/*.test.{ts,tsx}', supportFolders];

const sharedExcept = [...sharedFolders.map((name) => `./${name}`), ...sharedRootModules];

// The test support's own zone answers for imports of it.
const zonesFor = (testSupport) => [
  ...featureFolders.map((name) => ({
    target: `./src/${name}`,
    from: './src',
    except: [`./${name}`, './testing', ...sharedExcept],
    message: 'Feature folders do not import each other: move the shared piece to a shared folder or compose in src/app.',
  })),
  ...sharedFolders.map((name) => ({
    target: `./src/${name}`,
    from: './src',
    except: [...sharedExcept, './testing'],
    message: 'Shared folders do not import features or the composition.',
  })),
  ...(testSupport
    ? []
    : [
        {
          target: './src/**/*',
          from: `./${supportFolders}/*`,
          message: 'Only tests and stand-ins use the test support.',
        },
      ]),
];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'coverage/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: {
      'react-hooks': reactHooks,
      'import-x': importX,
    },
    settings: {
      // Without these the import rules skip TypeScript modules when they follow imports.
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: `${uiDir}tsconfig.json` })],
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-restricted-paths': ['error', { basePath: uiDir, zones: zonesFor(false) }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: testSupportFiles,
    rules: {
      'import-x/no-restricted-paths': ['error', { basePath: uiDir, zones: zonesFor(true) }],
    },
  },
);
