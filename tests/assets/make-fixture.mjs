// Copies the fixture page build and adds a worker file large enough that decoding it takes
// several output chunks.
import { cpSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [from, to] = process.argv.slice(2);
cpSync(from, to, { recursive: true });
let worker = '';
for (let i = 0; i < 20000; i++) worker += `self.x${i}=${(i * 7919) % 100003};\n`;
writeFileSync(join(to, 'assets', 'pdf.worker.min-Wk7.mjs'), worker);
