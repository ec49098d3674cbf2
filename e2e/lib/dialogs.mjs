// Answering the GTK file dialogs of the application under Xvfb with xdotool.
import assert from 'node:assert/strict';
import { TITLE } from './app.mjs';
import { dialogsOver, property, sleep, waitFor, windowsNamed, xdotool } from './x11.mjs';

// Titles of the shell's dialogs.
export const DIALOG_TITLES = { open: 'Open File', folder: 'Select Folder', save: 'Save File' };

export function waitDialog(kind, ms = 10_000) {
  return waitFor(`the ${kind} dialog`, () => windowsNamed(DIALOG_TITLES[kind])[0], ms);
}

// Types `path` into the dialog and accepts it. The dialog must be parented to `parentWid`.
// A folder dialog opens on the Recent view, where typing cannot answer it: go Home first, type
// the folder with a trailing "/" so Return opens it, then press Select (Alt+S).
export async function answerDialog(dialog, parentWid, path, { folder = false } = {}) {
  assert.match(property(dialog, 'WM_TRANSIENT_FOR'), new RegExp(`window id # 0x${Number(parentWid).toString(16)}$`));
  xdotool('windowactivate', '--sync', dialog);
  if (folder) {
    xdotool('key', 'alt+Home');
    await sleep(500);
  }
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', 10, folder && !path.endsWith('/') ? `${path}/` : path);
  // The location entry loads the folder for completion as the text arrives; Return before that
  // has settled is dropped. Completion appends a selected suffix (the only subfolder of a folder,
  // a longer sibling name): Delete drops it so Return takes the path as typed.
  await sleep(1000);
  xdotool('key', 'Delete');
  await sleep(200);
  xdotool('key', 'Return');
  if (folder) {
    await sleep(1000);
    xdotool('key', 'alt+s');
  }
}

// Dismisses the dialog with Escape.
export async function cancelDialog(dialog) {
  xdotool('windowactivate', '--sync', dialog);
  xdotool('key', 'Escape');
  const open = () => Object.values(DIALOG_TITLES).some((t) => windowsNamed(t).includes(dialog));
  await waitFor('the dialog to close', () => !open(), 5_000);
}

// The application's own dialog for the page's alert, confirm or prompt: titled like the window.
export function waitScriptDialog(app, ms = 10_000) {
  return waitFor('the application\'s dialog', () => dialogsOver(app.wid, TITLE)[0], ms);
}

// Reads an alert's message as a user could and answers it: Tab from the button to the text,
// select and copy it, press Return, then paste into a field put over the page for the purpose.
export async function readAlert(app, dialog) {
  xdotool('windowactivate', '--sync', dialog);
  await sleep(300);
  xdotool('key', 'Tab');
  xdotool('key', 'ctrl+a');
  xdotool('key', 'ctrl+c');
  xdotool('key', 'Return');
  await waitFor('the dialog to close', () => dialogsOver(app.wid, TITLE).length === 0, 5_000);
  await app.script(`const t = document.createElement('textarea');
    t.id = 'e2e-paste';
    t.style.cssText = 'position:fixed;left:10px;top:10px;z-index:2147483647';
    document.body.appendChild(t);
    t.focus();`);
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'ctrl+v');
  const read = () => app.script("return document.getElementById('e2e-paste').value");
  await waitFor('the pasted text', async () => (await read()) !== '', 5_000);
  const text = await read();
  await app.script("document.getElementById('e2e-paste').remove();");
  return text;
}
