// Native dialogs: the open dialog the page may call with the file read scoped to what the user
// picked there, and the folder dialog a command waits for on its worker.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { property, sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

let app;
const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();

// Types a path into a GTK file dialog and accepts it. In a folder dialog Return opens the typed
// folder, and the Select button then picks it.
async function answerDialog(dialog, path, folder = false) {
  // Parented to the application's window.
  assert.match(property(dialog, 'WM_TRANSIENT_FOR'), new RegExp(`window id # 0x${Number(app.wid).toString(16)}$`));
  xdotool('windowactivate', '--sync', dialog);
  // Leave the Recent view, where a folder dialog cannot be answered by typing.
  if (folder) {
    xdotool('key', 'alt+Home');
    await sleep(500);
  }
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', 10, path);
  // The location entry loads the folder for completion as the text arrives; Return before that
  // has settled is dropped.
  await sleep(1000);
  xdotool('key', 'Return');
  if (folder) {
    await sleep(1000);
    xdotool('key', 'alt+s');
  }
}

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
  const dialog = await waitFor('the open dialog', () => windowsNamed('Open File')[0], 10_000);
  await answerDialog(dialog, picked);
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
  await app.script(`window.__e2eChoose = window.__PURLWICK_IPC__.invoke('choose_workspace', {})
    .then((ok) => ({ ok }), (err) => ({ err }));`);
  // The page stays responsive while the worker waits.
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: null });
  const dialog = await waitFor('the folder dialog', () => windowsNamed('Select Folder')[0], 10_000);
  await answerDialog(dialog, `${dir}/`, true);
  const answer = await app.asyncScript('const done = arguments[arguments.length - 1]; window.__e2eChoose.then(done);');
  assert.deepEqual(answer, { ok: dir });
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: dir });
  assert.ok(existsSync(join(dir, 'workspace.json')));
});
