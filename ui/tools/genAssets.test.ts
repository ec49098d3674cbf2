// @vitest-environment node
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { afterEach, describe, expect, it } from 'vitest';
// @ts-expect-error plain JavaScript build script
import * as gen from '../../scripts/gen-assets.mjs';

const fixture = join(__dirname, '../../tests/assets/fixture-dist');
const made: string[] = [];

// A copy of the fixture page build (plus its worker) that a case may change.
function distCopy(): string {
  const dir = mkdtempSync(join(tmpdir(), 'pwk-dist-'));
  made.push(dir);
  cpSync(fixture, dir, { recursive: true });
  writeFileSync(join(dir, 'assets/pdf.worker.min-Wk7.mjs'), 'self.onmessage=()=>{};\n');
  return dir;
}

afterEach(() => {
  for (const dir of made.splice(0)) rmSync(dir, { recursive: true, force: true });
});

const sha = (bytes: Buffer) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

describe('perfect hash', () => {
  const pageLike = [
    '/index.html', '/assets/index-D9J7xfi2.js', '/assets/index-BCp0i5Ku.css',
    '/assets/PdfJsViewer-C0vNlp7Q.js', '/assets/ProjectViews-Ro07M-9q.js', '/assets/vendor-canvas-CNBfiHEM.js',
    '/assets/vendor-react-BedzuPrL.js', '/assets/vendor-pdf-CyniYFEE.js',
    '/assets/pdf.worker.min-yatZIOMy.mjs',
  ];

  it('puts every path on its own slot, where the lookup finds it', () => {
    const sets = [pageLike];
    // Many other name sets, as later builds will produce.
    for (let s = 0; s < 300; s++) {
      sets.push(pageLike.map((p, i) => p.replace(/-[\w]+\./, `-${(s * 9 + i).toString(36)}x${s}.`)));
    }
    for (const paths of sets) {
      const table = gen.buildPerfectHash(paths);
      expect([...table.slots].sort()).toEqual([...paths].sort());
      for (const path of paths) expect(table.slots[gen.lookupSlot(table, path)]).toBe(path);
    }
  });

  it('is the same for the same paths', () => {
    expect(gen.buildPerfectHash(pageLike)).toEqual(gen.buildPerfectHash([...pageLike]));
  });

  it('refuses duplicate paths', () => {
    expect(() => gen.buildPerfectHash(['/a', '/a'])).toThrow(/duplicate/);
  });
});

describe('page build check', () => {
  it('finds the nine roles of a page build', () => {
    expect(gen.classifyDist(distCopy())).toEqual({
      document: 'index.html',
      main: 'assets/index-Ab1_x-9Z.js',
      style: 'assets/index-St4.css',
      viewer: 'assets/PdfJsViewer-Vw6.js',
      views: 'assets/ProjectViews-Pv8.js',
      canvas: 'assets/vendor-canvas-Cv2.js',
      react: 'assets/vendor-react-Rd3.js',
      pdf: 'assets/vendor-pdf-Pd5.js',
      worker: 'assets/pdf.worker.min-Wk7.mjs',
    });
  });

  const broken: Array<[string, (dir: string) => void, RegExp]> = [
    ['a role missing', (d) => rmSync(join(d, 'assets/pdf.worker.min-Wk7.mjs')), /no file for role worker/],
    ['an extra chunk', (d) => writeFileSync(join(d, 'assets/rolldown-runtime-Q1.js'), ''), /unexpected file assets\/rolldown-runtime-Q1\.js/],
    ['two main scripts', (d) => writeFileSync(join(d, 'assets/index-Zz9.js'), ''), /two files for role main/],
    ['a source map', (d) => writeFileSync(join(d, 'assets/index-Ab1_x-9Z.js.map'), ''), /unexpected file/],
    ['react-dom not preloaded', (d) => {
      const html = readFileSync(join(d, 'index.html'), 'utf8');
      writeFileSync(join(d, 'index.html'), html.replace(/.*vendor-react.*\n/, ''));
    }, /does not load \/assets\/vendor-react-Rd3\.js/],
    ...['PdfJsViewer-Vw6.js', 'ProjectViews-Pv8.js', 'vendor-canvas-Cv2.js'].map((file): (typeof broken)[number] => [
      `${file} loaded eagerly`,
      (d) => {
        const html = readFileSync(join(d, 'index.html'), 'utf8');
        writeFileSync(join(d, 'index.html'), html.replace('</head>', `<link rel="modulepreload" href="/assets/${file}"></head>`));
      },
      new RegExp(`loads assets/${file.replace(/\./g, '\\.')} eagerly`),
    ]),
    ['the project views missing', (d) => rmSync(join(d, 'assets/ProjectViews-Pv8.js')), /no file for role views/],
  ];

  it.each(broken)('fails the build on %s', (_name, spoil, message) => {
    const dir = distCopy();
    spoil(dir);
    expect(() => gen.classifyDist(dir)).toThrow(message);
  });

  it('fails when there is no page build at all', () => {
    expect(() => gen.classifyDist(join(tmpdir(), 'pwk-no-such-dist'))).toThrow(/page build not found/);
  });
});

describe('generated table', () => {
  it('carries the script hashes in the fixed order and every path once', () => {
    const dir = distCopy();
    const { source, hashes, byRole } = gen.generateSource(dir, 'fixture_assets');
    const order = ['main', 'pdf', 'react', 'canvas', 'viewer', 'worker', 'views'];
    expect(hashes).toEqual(order.map((role) => sha(readFileSync(join(dir, byRole[role])))));
    for (const h of hashes) expect(source).toContain(`"${h}"`);
    for (const file of Object.values(byRole) as string[]) {
      expect(source.split(`{"/${file}", `).length - 1).toBe(1);
    }
    expect(source).toContain('const AssetsRecord& fixture_assets()');
  });

  it('compresses so that brotli gives the file back', () => {
    const bytes = readFileSync(join(fixture, 'index.html'));
    expect(brotliDecompressSync(gen.compress(bytes, 'index.html')).equals(bytes)).toBe(true);
  });
});
