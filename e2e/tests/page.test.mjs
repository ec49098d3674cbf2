// The page's own journeys in the real window: the workspace chooser with the title bar, setting
// up a folder through the native dialog, the project list and a new project, themes and the
// interface zoom across restarts.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { waitText as waitPageText } from '../lib/page.mjs';
import { geometry, property, sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

let app;

after(async () => {
  if (app) {
    // Leave no theme or zoom behind for the other tests of the run.
    await app.script("localStorage.removeItem('pwk:theme'); localStorage.removeItem('pwk:zoom');").catch(() => {});
    await app.quit();
  }
});

async function restart() {
  await app.quit();
  app = await App.start();
}

function pageText() {
  return app.script('return document.body.innerText');
}

const waitText = (text, ms) => waitPageText(app, text, ms);

async function button(name) {
  return app.driver.findElement(By.xpath(`//button[normalize-space()='${name}' or @aria-label='${name}']`));
}

// Screen point of the centre of the first element matching the selector.
async function screenPoint(selector) {
  const rect = await app.script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, selector);
  const g = geometry(app.wid);
  return { x: Math.round(g.x + rect.x), y: Math.round(g.y + rect.y) };
}

async function answerFolderDialog(path) {
  const dialog = await waitFor('the folder dialog', () => windowsNamed('Select Folder')[0], 10_000);
  assert.match(property(dialog, 'WM_TRANSIENT_FOR'), new RegExp(`window id # 0x${Number(app.wid).toString(16)}$`));
  xdotool('windowactivate', '--sync', dialog);
  // A fresh dialog opens on its recent files, where no folder can be selected: go home first.
  xdotool('key', 'alt+Home');
  await sleep(500);
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', 10, path);
  // The location entry loads the folder for completion as the text arrives.
  await sleep(1000);
  xdotool('key', 'Return');
}


const bodyBackground = () => app.script('return getComputedStyle(document.body).backgroundColor');

test('a fresh start chooses a folder, shows the empty list and creates a project', async () => {
  app = await App.start();
  await app.script("localStorage.removeItem('pwk:theme'); localStorage.removeItem('pwk:zoom');");
  await restart();

  // The chooser, under the page's own title bar, in the default theme.
  await waitText('Choose Workspace Folder');
  assert.ok(await (await button('Close')).isDisplayed());
  assert.equal(await app.script("return document.documentElement.getAttribute('data-theme')"), 'latte');
  assert.equal(await bodyBackground(), 'rgb(254, 254, 251)');
  assert.equal(await app.script("return localStorage.getItem('pwk:zoom')"), '1');
  // The page answers the shell's close-time flush.
  assert.equal(await app.script('return typeof window.__pwkFlush'), 'function');
  await app.screenshot('chooser-latte');

  // Dismissing the dialog says so and leaves the chooser usable.
  await (await button('Choose Workspace Folder')).click();
  await waitText('Setting up…');
  const dismissed = await waitFor('the folder dialog', () => windowsNamed('Select Folder')[0], 10_000);
  xdotool('windowactivate', '--sync', dismissed);
  xdotool('key', 'Escape');
  await waitText('Not found: No folder selected');

  const ws = mkdtempSync(join(tmpdir(), 'purlwick-e2e-page-'));
  await (await button('Choose Workspace Folder')).click();
  await answerFolderDialog(ws);
  await waitText('No projects yet');
  assert.ok(existsSync(join(ws, 'workspace.json')));
  assert.ok(existsSync(join(ws, 'projects')) && existsSync(join(ws, 'patterns')));
  assert.equal(await pageText().then((t) => t.includes('Not found')), false);

  // A new project: created on disk, saved as the open project.
  await (await button('+ New Project')).click();
  const field = await app.driver.findElement(By.id('proj-title'));
  await field.sendKeys('  Cabled Autumn Sweater  ');
  await app.screenshot('new-project-dialog');
  await (await button('Create')).click();
  const folder = await waitFor('the project folder', () => readdirSync(join(ws, 'projects'))[0], 10_000);
  assert.match(folder, /^[0-9a-f]{8}-cabled-autumn-sweater$/);
  const record = JSON.parse(readFileSync(join(ws, 'projects', folder, 'project.json'), 'utf8'));
  assert.equal(record.title, 'Cabled Autumn Sweater');
  assert.ok(existsSync(join(ws, 'projects', folder, 'counters.json')));
  await waitFor('the open project saved', () =>
    JSON.parse(readFileSync(join(ws, 'workspace.json'), 'utf8')).last_open_project_id === folder, 10_000);

  // Back on the list (the project screen is not there yet, so by a reload with no open project).
  assert.deepEqual(await app.invoke('update_workspace_settings',
    { settings: { theme: 'latte', last_open_project_id: null, portrait_counters_bottom: false } }), { ok: null });
  await app.reload();
  await waitText('Cabled Autumn Sweater');
  const section = await app.script(
    "return [...document.querySelectorAll('section')].map((s) => s.getAttribute('aria-label') + ':' + s.innerText.replace(/\\s+/g, ' ').trim())");
  assert.deepEqual(section, ['Active:ACTIVE Cabled Autumn Sweater Active']);

  // The project list in two themes, for a look.
  await app.screenshot('project-list-latte');
  await app.script("document.documentElement.setAttribute('data-theme', 'night')");
  assert.equal(await bodyBackground(), 'rgb(24, 18, 26)');
  await app.screenshot('project-list-night');
  await app.script("document.documentElement.setAttribute('data-theme', 'latte')");
});

test('pressing the title text moves the window, pressing a button does not', async () => {
  const before = geometry(app.wid);
  const drag = async (selector) => {
    const p = await screenPoint(selector);
    xdotool('mousemove', p.x, p.y);
    await sleep(150);
    xdotool('mousedown', 1);
    for (let i = 1; i <= 10; i++) {
      xdotool('mousemove', p.x - 6 * i, p.y + 4 * i);
      await sleep(30);
    }
    await sleep(200);
    xdotool('mouseup', 1);
    await sleep(300);
  };
  await drag('button[aria-label="Maximize"]');
  xdotool('key', 'Escape');
  assert.deepEqual(geometry(app.wid), before);
  await drag('[data-shell-drag-region] > span');
  const moved = await waitFor('the window to move', () => {
    const g = geometry(app.wid);
    return g.x !== before.x ? g : undefined;
  }, 5_000);
  assert.ok(Math.abs(moved.x - before.x + 60) <= 4, `moved by ${moved.x - before.x}`);
});

test('custom themes from workspace.json cannot inject style rules', async () => {
  const colours = {
    bg: '#102030', surface: '#e6eedc', surface_alt: '#d8e4c8', border: '#b8c8a0', text: '#1c2810',
    text_muted: '#5a6a48', primary: '#4a7a2a', primary_fg: '#ffffff', accent: '#8aa050',
    success: '#3a8a3a', warning: '#b08020', danger: '#a83030',
  };
  const hostileId = 'x"] { } body { display: none } :root[data-theme="y';
  const themes = [
    { id: hostileId, label: 'Id', colors: colours },
    { id: 'custom-colour', label: 'Colour', colors: { ...colours, bg: 'red; } body { visibility: hidden } :root {' } },
  ];
  // The native side stores custom themes unchanged, as a hand-edited or synced file would hold them.
  assert.deepEqual(await app.invoke('save_custom_themes', { customThemes: themes }), { ok: null });
  await app.script("localStorage.setItem('pwk:theme', arguments[0]);", hostileId);
  await app.reload();
  await waitText('Cabled Autumn Sweater');
  await waitFor('the custom rules', () => app.script("return document.querySelectorAll('style[id^=\"pwk-custom-\"]').length === 2"), 5_000);
  const seen = await app.script(`
    const rules = [...document.querySelectorAll('style[id^="pwk-custom-"]')].map((s) => s.sheet.cssRules.length);
    const body = getComputedStyle(document.body);
    return { rules, display: body.display, visibility: body.visibility, bg: body.backgroundColor,
             theme: document.documentElement.getAttribute('data-theme') };`);
  // One rule each; the hostile id is matched as a plain value and applies its colours.
  assert.deepEqual(seen, { rules: [1, 1], display: 'block', visibility: 'visible', bg: 'rgb(16, 32, 48)', theme: hostileId });
  await app.script("document.documentElement.setAttribute('data-theme', 'custom-colour')");
  assert.equal(await app.script('return getComputedStyle(document.body).visibility'), 'visible');
  // The rejected colour leaves the background undefined (transparent), not red.
  assert.equal(await bodyBackground(), 'rgba(0, 0, 0, 0)');
  assert.deepEqual(await app.invoke('save_custom_themes', { customThemes: [] }), { ok: null });
  await app.script("localStorage.removeItem('pwk:theme')");
});

test('the stored theme and Ctrl+= zoom survive a restart', async () => {
  await app.script("localStorage.setItem('pwk:theme', 'night')");
  await restart();
  await waitText('Choose Workspace Folder');
  assert.equal(await app.script("return document.documentElement.getAttribute('data-theme')"), 'night');
  assert.equal(await bodyBackground(), 'rgb(24, 18, 26)');

  xdotool('windowactivate', '--sync', app.wid);
  const p = await screenPoint('h1');
  xdotool('mousemove', p.x, p.y);
  xdotool('click', 1);
  xdotool('key', 'ctrl+equal');
  await waitFor('the zoom step', async () => (await app.script("return localStorage.getItem('pwk:zoom')")) === '1.125', 5_000);
  // The web view zooms everything: fewer CSS pixels across the same window.
  assert.ok(Math.abs((await app.script('return window.innerWidth')) - 1200 / 1.125) < 1);
  assert.equal(await app.script("return document.documentElement.style.zoom"), '');

  await restart();
  await waitText('Choose Workspace Folder');
  assert.equal(await app.script("return localStorage.getItem('pwk:zoom')"), '1.125');
  assert.ok(Math.abs((await app.script('return window.innerWidth')) - 1200 / 1.125) < 1);
  assert.equal(await app.script("return document.documentElement.getAttribute('data-theme')"), 'night');
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'ctrl+0');
  await waitFor('the zoom reset', async () => (await app.script('return window.innerWidth')) === 1200, 5_000);
});
