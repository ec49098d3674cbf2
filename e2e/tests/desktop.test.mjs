// The window behaves like a desktop application: no browser menu on a right click, only the
// editing entries inside text fields; the page's alert, confirm and prompt boxes are the
// application's own modal dialogs over its window, titled with its name.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, TITLE } from '../lib/app.mjs';
import { readAlert, waitScriptDialog } from '../lib/dialogs.mjs';
import { dialogsOver, geometry, netWmState, popupMenus, sleep, waitFor, xdotool } from '../lib/x11.mjs';

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.quit();
});

// Puts `html` over the page at a fixed place and answers the screen point of its middle.
async function place(html) {
  const rect = await app.script(`
    document.getElementById('e2e-probe')?.remove();
    const holder = document.createElement('div');
    holder.id = 'e2e-probe';
    holder.style.cssText = 'position:fixed;left:300px;top:300px;z-index:2147483647;background:#fff;padding:8px';
    holder.innerHTML = arguments[0];
    document.body.appendChild(holder);
    const r = holder.firstElementChild.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, html);
  const g = geometry(app.wid);
  return { x: Math.round(g.x + rect.x), y: Math.round(g.y + rect.y) };
}

async function rightClick({ x, y }) {
  xdotool('mousemove', x, y);
  await sleep(200);
  xdotool('click', 3);
}

const PIXEL = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40"><rect width="60" height="40" fill="red"/></svg>');

test('a right click shows no menu outside text fields', async () => {
  const cases = [
    ['text', '<p style="font-size:24px;margin:0">Plain text</p>'],
    ['picture', `<img src="${PIXEL}" width="60" height="40">`],
    ['link', '<a href="/index.html" style="font-size:24px">A link</a>'],
  ];
  for (const [what, html] of cases) {
    await rightClick(await place(html));
    await sleep(1000);
    assert.deepEqual(popupMenus(), [], `a menu opened on the ${what}`);
    xdotool('key', 'Escape');
  }
});

test('a right click in a text field offers its editing entries, ending with Select All', async () => {
  for (const tag of ['input', 'textarea']) {
    const point = await place(tag === 'input' ? '<input value="knit two" style="font-size:24px">'
      : '<textarea style="font-size:24px">knit two</textarea>');
    await rightClick(point);
    const menu = await waitFor(`the ${tag}'s menu`, () => popupMenus()[0], 5_000);
    assert.ok(menu);
    xdotool('key', 'End');
    await sleep(200);
    xdotool('key', 'Return');
    await waitFor('the menu to close', () => popupMenus().length === 0, 5_000);
    const selection = await app.script(`const e = document.querySelector('#e2e-probe > *');
      return [document.activeElement === e, e.selectionStart, e.selectionEnd];`);
    assert.deepEqual(selection, [true, 0, 'knit two'.length], tag);
  }
  await app.script("document.getElementById('e2e-probe')?.remove();");
});

// Starts `call` on the page without waiting for it (it blocks the page until answered); its
// result and how long the page stood still are collected afterwards.
async function startScriptDialog(call) {
  await app.script(`window.__e2eDialog = undefined;
    setTimeout(() => {
      const start = Date.now();
      const result = ${call};
      window.__e2eDialog = { result, waited: Date.now() - start };
    }, 0);`);
  return waitScriptDialog(app);
}

async function dialogOutcome() {
  return waitFor('the page to go on', () => app.script('return window.__e2eDialog'), 10_000);
}

test('alert, confirm and prompt are modal dialogs of the window that hold the page until answered', async () => {
  const cases = [
    { call: 'alert("Saved to: /tmp/all-projects.zip")', keys: ['Return'], result: null },
    { call: 'confirm("Delete \\"Scarf\\"?")', keys: ['Return'], result: true },
    { call: 'confirm("Delete \\"Scarf\\"?")', keys: ['Escape'], result: false },
    { call: 'prompt("Name the copy", "Scarf (copy)")', keys: ['Return'], result: 'Scarf (copy)' },
    { call: 'prompt("Name the copy", "Scarf (copy)")', type: 'Mitts', keys: ['Return'], result: 'Mitts' },
    { call: 'prompt("Name the copy", "Scarf (copy)")', keys: ['Escape'], result: null },
  ];
  for (const c of cases) {
    const dialog = await startScriptDialog(c.call);
    assert.match(netWmState(dialog), /_NET_WM_STATE_MODAL/, c.call);
    // The page stands still while the dialog is open.
    await sleep(1000);
    xdotool('windowactivate', '--sync', dialog);
    if (c.type) xdotool('type', '--delay', 10, c.type);
    for (const key of c.keys) xdotool('key', key);
    await waitFor('the dialog to close', () => dialogsOver(app.wid, TITLE).length === 0, 5_000);
    const outcome = await dialogOutcome();
    assert.equal(outcome.result, c.result, `${c.call} ${c.keys}`);
    assert.ok(outcome.waited >= 1000, `${c.call} returned after ${outcome.waited} ms`);
  }
});

test('the dialog shows the page\'s own text', async () => {
  const text = 'Saved to: /tmp/purlwick "all" projects.zip';
  const dialog = await startScriptDialog(`alert(${JSON.stringify(text)})`);
  assert.equal(await readAlert(app, dialog), text);
  await dialogOutcome();
});
