// Native dialogs: the open dialog the page may call with the file read scoped to what the user
// picked there, and the folder dialog a command waits for on its worker.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';

let app;
const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();

before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.quit();
});

test('a file picked in the open dialog can be read, other files cannot', async () => {
  const dir = mkdtempSync(join(scratch, 'files-'));
  const picked = join(dir, 'pattern.pdf');
  const other = join(dir, 'other.pdf');
  writeFileSync(picked, Buffer.from([37, 80, 68, 70, 0, 255]));
  writeFileSync(other, 'not picked');

  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: picked }), { err: `forbidden path: ${picked}` });

  // Start the dialog without waiting; the answer is collected afterwards.
  await app.script(`window.__e2eOpen = window.__PURLWICK_IPC__.invoke('shell:dialog|open',
      { multiple: false, directory: false, filters: [{ name: 'Pattern', extensions: ['pdf'] }] })
    .then((ok) => ({ ok }), (err) => ({ err }));`);
  const dialog = await waitDialog('open');
  await answerDialog(dialog, app.wid, picked);
  const answer = await app.asyncScript('const done = arguments[arguments.length - 1]; window.__e2eOpen.then(done);');
  assert.deepEqual(answer, { ok: picked });

  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: picked }), { ok: [37, 80, 68, 70, 0, 255] });
  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: other }), { err: `forbidden path: ${other}` });
  assert.deepEqual(await app.invoke('shell:fs|read_file', { path: `${dir}/../${dir.split('/').pop()}/other.pdf` }),
    { err: `forbidden path: ${dir}/../${dir.split('/').pop()}/other.pdf` });
  assert.deepEqual(await app.invoke('shell:fs|write_file', { path: picked, data: [1] }), { err: 'shell:fs|write_file not allowed' });
});

test('a command waits on its worker for the folder dialog', async () => {
  const dir = mkdtempSync(join(scratch, 'workspace-'));
  // A lone subfolder is what the dialog's location entry would complete into.
  mkdirSync(join(dir, 'keep'));
  await app.script(`window.__e2eChoose = window.__PURLWICK_IPC__.invoke('choose_workspace', {})
    .then((ok) => ({ ok }), (err) => ({ err }));`);
  // The page stays responsive while the worker waits.
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: null });
  const dialog = await waitDialog('folder');
  await answerDialog(dialog, app.wid, dir, { folder: true });
  const answer = await app.asyncScript('const done = arguments[arguments.length - 1]; window.__e2eChoose.then(done);');
  assert.deepEqual(answer, { ok: dir });
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: dir });
  assert.ok(existsSync(join(dir, 'workspace.json')));
});
