// The open dialog the page may call, and the file read scoped to what the user picked there.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.quit();
});

test('a file picked in the open dialog can be read, other files cannot', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'purlwick-e2e-'));
  const picked = join(dir, 'pattern.pdf');
  const other = join(dir, 'other.pdf');
  writeFileSync(picked, Buffer.from([37, 80, 68, 70, 0, 255]));
  writeFileSync(other, 'not picked');

  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: picked }), { err: `forbidden path: ${picked}` });

  // Start the dialog without waiting; the answer is collected afterwards.
  await app.script(`window.__e2eOpen = window.__PURLWICK_IPC__.invoke('shell:dialog|open',
      { multiple: false, directory: false, filters: [{ name: 'Pattern', extensions: ['pdf'] }] })
    .then((ok) => ({ ok }), (err) => ({ err }));`);
  const dialog = await waitFor('the open dialog', () => windowsNamed('Open File')[0], 10_000);
  xdotool('windowactivate', '--sync', dialog);
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', 10, picked);
  // The location entry loads the folder for completion as the text arrives; Return before that
  // has settled is dropped.
  await sleep(1000);
  xdotool('key', 'Return');
  const answer = await app.asyncScript('const done = arguments[arguments.length - 1]; window.__e2eOpen.then(done);');
  assert.deepEqual(answer, { ok: picked });

  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: picked }), { ok: [37, 80, 68, 70, 0, 255] });
  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: other }), { err: `forbidden path: ${other}` });
  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: `${dir}/../${dir.split('/').pop()}/other.pdf` }),
    { err: `forbidden path: ${dir}/../${dir.split('/').pop()}/other.pdf` });
  assert.deepEqual(await app.invoke('shell:fs|write_file', { path: picked, data: [1] }), { err: 'shell:fs|write_file not allowed' });
});
