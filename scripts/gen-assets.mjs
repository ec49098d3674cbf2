#!/usr/bin/env node
// Turns the page build (ui/dist) into a C++ source: each file brotli-compressed, a perfect-hash
// table over the paths, and the SHA-256 hashes of the script files.
//
//   node scripts/gen-assets.mjs --dist ui/dist --out build/purlwick_assets.cpp [--symbol NAME]
//
// The hash below must stay identical to the lookup in ui/assets.cpp.

import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { brotliCompressSync, constants as zlib } from 'node:zlib';

// The nine files of a page build, by role. The part between the last hyphen and the extension
// is the content hash that the page build adds.
const HASH = '[A-Za-z0-9_-]+';
export const ROLES = [
  { role: 'document', pattern: /^index\.html$/ },
  { role: 'main', pattern: new RegExp(`^assets/index-${HASH}\\.js$`) },
  { role: 'style', pattern: new RegExp(`^assets/index-${HASH}\\.css$`) },
  { role: 'viewer', pattern: new RegExp(`^assets/PdfJsViewer-${HASH}\\.js$`) },
  { role: 'views', pattern: new RegExp(`^assets/ProjectViews-${HASH}\\.js$`) },
  { role: 'canvas', pattern: new RegExp(`^assets/vendor-canvas-${HASH}\\.js$`) },
  { role: 'react', pattern: new RegExp(`^assets/vendor-react-${HASH}\\.js$`) },
  { role: 'pdf', pattern: new RegExp(`^assets/vendor-pdf-${HASH}\\.js$`) },
  { role: 'worker', pattern: new RegExp(`^assets/pdf\\.worker\\.min-${HASH}\\.mjs$`) },
];

// Order of the script hashes in the generated table.
export const SCRIPT_ORDER = ['main', 'pdf', 'react', 'canvas', 'viewer', 'worker', 'views'];

// "Purlwick" in ASCII: the first hash key tried.
export const DEFAULT_HASH_KEY = 0x5075726c7769636bn;

const MASK = (1n << 64n) - 1n;
const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const GOLDEN = 0x9e3779b97f4a7c15n;

function mix(z) {
  z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK;
  z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK;
  return z ^ (z >> 31n);
}

// FNV-1a over the UTF-8 bytes, seeded with the key, then mixed.
export function hashPath(path, key) {
  let h = (FNV_OFFSET ^ key) & MASK;
  for (const byte of Buffer.from(path, 'utf8')) {
    h ^= BigInt(byte);
    h = (h * FNV_PRIME) & MASK;
  }
  return mix(h);
}

export function bucketOf(hash, displacementCount) {
  return Number(hash % BigInt(displacementCount));
}

export function slotOf(hash, displacement, count) {
  return Number(mix((hash + BigInt(displacement) * GOLDEN) & MASK) % BigInt(count));
}

// Where `path` would sit in a table built by buildPerfectHash (the lookup's first step).
export function lookupSlot(table, path) {
  const h = hashPath(path, table.hashKey);
  const d = table.displacements[bucketOf(h, table.displacements.length)];
  return slotOf(h, d, table.slots.length);
}

// Hash and displace: one displacement per bucket, buckets placed largest first, so that every
// path lands on its own slot. `slots[i]` is the path stored at slot i.
export function buildPerfectHash(paths, firstKey = DEFAULT_HASH_KEY) {
  const n = paths.length;
  if (n === 0) return { hashKey: firstKey, displacements: [0], slots: [] };
  if (new Set(paths).size !== n) throw new Error('duplicate asset paths');
  const maxDisplacement = 1 << 16;
  for (let attempt = 0n; attempt < 64n; attempt++) {
    const hashKey = (firstKey + attempt) & MASK;
    const hashes = paths.map((p) => hashPath(p, hashKey));
    const buckets = Array.from({ length: n }, () => []);
    hashes.forEach((h, i) => buckets[bucketOf(h, n)].push(i));
    const order = buckets
      .map((members, bucket) => ({ members, bucket }))
      .filter((b) => b.members.length > 0)
      .sort((a, b) => b.members.length - a.members.length || a.bucket - b.bucket);
    const slots = new Array(n).fill(null);
    const displacements = new Array(n).fill(0);
    let placedAll = true;
    for (const { members, bucket } of order) {
      let placed = false;
      for (let d = 0; d < maxDisplacement && !placed; d++) {
        const wanted = members.map((i) => slotOf(hashes[i], d, n));
        if (new Set(wanted).size !== wanted.length) continue;
        if (wanted.some((s) => slots[s] !== null)) continue;
        members.forEach((i, k) => (slots[wanted[k]] = paths[i]));
        displacements[bucket] = d;
        placed = true;
      }
      if (!placed) {
        placedAll = false;
        break;
      }
    }
    if (placedAll) return { hashKey, displacements, slots };
  }
  throw new Error('could not build a perfect hash over the asset paths');
}

function listFiles(dir) {
  const out = [];
  const walk = (d) => {
    for (const name of readdirSync(d).sort()) {
      const full = join(d, name);
      if (statSync(full).isDirectory()) walk(full);
      else out.push(relative(dir, full).split(sep).join('/'));
    }
  };
  walk(dir);
  return out;
}

// Maps each role to its file, or throws when dist does not hold exactly the nine roles.
export function classifyDist(distDir) {
  if (!existsSync(distDir)) throw new Error(`page build not found: ${distDir}`);
  const files = listFiles(distDir);
  const byRole = {};
  const problems = [];
  for (const file of files) {
    const matches = ROLES.filter((r) => r.pattern.test(file));
    if (matches.length === 0) {
      problems.push(`unexpected file ${file}`);
      continue;
    }
    const { role } = matches[0];
    if (byRole[role]) problems.push(`two files for role ${role}: ${byRole[role]} and ${file}`);
    else byRole[role] = file;
  }
  for (const { role } of ROLES) if (!byRole[role]) problems.push(`no file for role ${role}`);
  if (problems.length === 0) problems.push(...checkDocument(distDir, byRole));
  if (problems.length) throw new Error(`page build in ${distDir} is not as expected:\n  ${problems.join('\n  ')}`);
  return byRole;
}

// The document loads the main script, preloads React and links the style sheet; the project
// views, the canvas library, the viewer and the pdf.js files are left for on-demand loading.
function checkDocument(distDir, byRole) {
  const html = readFileSync(join(distDir, byRole.document), 'utf8');
  const problems = [];
  const refs = (attr) => [...html.matchAll(new RegExp(`${attr}="([^"]+)"`, 'g'))].map((m) => m[1]);
  const linked = new Set([...refs('src'), ...refs('href')]);
  for (const role of ['main', 'react', 'style']) {
    if (!linked.has(`/${byRole[role]}`)) problems.push(`index.html does not load /${byRole[role]}`);
  }
  for (const role of ['views', 'canvas', 'viewer', 'pdf', 'worker']) {
    if (html.includes(byRole[role].split('/').pop())) problems.push(`index.html loads ${byRole[role]} eagerly`);
  }
  return problems;
}

export function scriptHash(bytes) {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

export function compress(bytes, file) {
  const text = /\.(html|js|mjs|css)$/.test(file);
  return brotliCompressSync(bytes, {
    params: {
      [zlib.BROTLI_PARAM_QUALITY]: 11,
      [zlib.BROTLI_PARAM_MODE]: text ? zlib.BROTLI_MODE_TEXT : zlib.BROTLI_MODE_GENERIC,
      [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function cString(text) {
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

function cBytes(bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) lines.push(`  ${Array.from(bytes.subarray(i, i + 24)).join(',')},`);
  return lines.join('\n');
}

// Builds the C++ source text for a page build.
export function generateSource(distDir, symbol = 'embedded_assets') {
  const byRole = classifyDist(distDir);
  const paths = ROLES.map(({ role }) => `/${byRole[role]}`);
  const table = buildPerfectHash(paths);
  const raw = new Map(paths.map((p) => [p, readFileSync(join(distDir, p.slice(1)))]));
  const hashes = SCRIPT_ORDER.map((role) => scriptHash(raw.get(`/${byRole[role]}`)));

  const out = [];
  out.push('// Generated by scripts/gen-assets.mjs from the page build. Do not edit.');
  out.push('#include <cstddef>', '#include <cstdint>', '#include <string_view>', '');
  out.push('#include "shell/assets.h"', '', 'namespace {', '');
  table.slots.forEach((path, slot) => {
    out.push(`// ${path}: ${raw.get(path).length} bytes`);
    out.push(`const unsigned char kAsset${slot}[] = {`, cBytes(compress(raw.get(path), path)), '};', '');
  });
  out.push('constexpr shell::EmbeddedAsset kEntries[] = {');
  table.slots.forEach((path, slot) => out.push(`  {${cString(path)}, kAsset${slot}, sizeof kAsset${slot}},`));
  out.push('};', '');
  out.push(`constexpr std::uint32_t kDisplacements[] = {${table.displacements.join(', ')}};`, '');
  out.push('// Main script, pdf.js, React with react-dom, Konva, PDF viewer, pdf.js worker, project views.');
  out.push('constexpr std::string_view kScriptHashes[] = {');
  for (const h of hashes) out.push(`  ${cString(h)},`);
  out.push('};', '');
  out.push('constexpr shell::AssetsRecord kRecord{');
  out.push(`  kEntries, ${table.slots.length}, 0x${table.hashKey.toString(16)}ULL,`);
  out.push(`  kDisplacements, ${table.displacements.length},`);
  out.push(`  kScriptHashes, ${hashes.length},`);
  out.push('};', '', '}  // namespace', '');
  out.push('namespace shell {', '');
  out.push(`const AssetsRecord& ${symbol}() { return kRecord; }`, '');
  out.push('}  // namespace shell', '');
  return { source: out.join('\n'), byRole, table, hashes };
}

function parseArgs(argv) {
  const args = { symbol: 'embedded_assets' };
  for (let i = 0; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error(`missing value for ${flag}`);
    if (flag === '--dist') args.dist = value;
    else if (flag === '--out') args.out = value;
    else if (flag === '--symbol') args.symbol = value;
    else throw new Error(`unknown option ${flag}`);
  }
  if (!args.dist || !args.out) throw new Error('usage: gen-assets.mjs --dist DIR --out FILE [--symbol NAME]');
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(args.symbol)) throw new Error(`not an identifier: ${args.symbol}`);
  return args;
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const { source } = generateSource(args.dist, args.symbol);
  mkdirSync(dirname(args.out), { recursive: true });
  writeFileSync(args.out, source);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  try {
    main();
  } catch (err) {
    console.error(`gen-assets: ${err.message}`);
    process.exit(1);
  }
}
