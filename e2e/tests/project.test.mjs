// The project screen in the real window: counting rows with a linked sub-counter, the details
// editor with the work timer, a note typed just before the window closes, and a project carried
// to a fresh workspace through the native save and open dialogs. Each step is checked on the
// page and in the workspace's files.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { answerDialog, readAlert, waitDialog, waitScriptDialog } from '../lib/dialogs.mjs';
import { labelled, waitText as waitPageText } from '../lib/page.mjs';
import { netWmState, property, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
const TITLE = 'Cabled Autumn Sweater';
const NOTE_TEXT = 'Gauge: 22 sts / 10 cm';
let app;
let ws;
let projectId;

after(async () => {
  if (app) await app.quit();
});

const pageText = () => app.script('return document.body.innerText');

const waitText = (text, ms) => waitPageText(app, text, ms);

// Both arrangements of the project screen are built, one hidden: always take the shown element.
async function shown(locator, what) {
  return waitFor(what, async () => {
    for (const element of await app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
    return undefined;
  }, 5_000);
}

const button = (name) =>
  shown(By.xpath(`//button[normalize-space()='${name}' or @aria-label='${name}']`), `a shown button "${name}"`);

// The shown main counter's number and the shown sub-counter rows, as the page draws them.
function counterDisplay() {
  return app.script(`
    const visible = (e) => e.offsetParent !== null;
    const plus = [...document.querySelectorAll('button[aria-label="Increment"]')].find(visible);
    const cards = [...document.querySelectorAll('[data-sc-id]')].filter(visible);
    return {
      main: plus ? plus.previousElementSibling.innerText.trim() : null,
      subs: cards.map((c) => c.innerText.replace(/\\s+/g, ' ').trim()),
    };`);
}

const readJson = (...parts) => JSON.parse(readFileSync(join(...parts), 'utf8'));
const projectFile = (name, root = ws) => readJson(root, 'projects', projectId, name);

// The shared dialog helper types the folder with a trailing "/"; in a folder that already holds
// "patterns" and "projects" the entry then completes a "p" of its own, which Delete takes away.
async function chooseWorkspace(folder) {
  await (await button('Choose Workspace Folder')).click();
  const dialog = await waitDialog('folder');
  assert.match(property(dialog, 'WM_TRANSIENT_FOR'), new RegExp(`window id # 0x${Number(app.wid).toString(16)}$`));
  xdotool('windowactivate', '--sync', dialog);
  xdotool('key', 'alt+Home');
  await sleep(500);
  xdotool('key', 'ctrl+l');
  await sleep(300);
  xdotool('type', '--delay', 10, `${folder}/`);
  await sleep(1000);
  xdotool('key', 'Delete', 'Return');
  await sleep(1000);
  xdotool('key', 'alt+s');
  await waitFor('the chosen workspace', async () => (await app.invoke('get_workspace_path', {})).ok === folder);
}

// Answers the save dialog over the window with `path`.
async function saveAs(path) {
  const dialog = await waitDialog('save');
  assert.match(property(dialog, 'WM_TRANSIENT_FOR'), new RegExp(`window id # 0x${Number(app.wid).toString(16)}$`));
  xdotool('windowactivate', '--sync', dialog);
  await sleep(300);
  // The name field holds the proposed name; a whole path typed over it saves there.
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', 10, path);
  await sleep(1000);
  xdotool('key', 'Return');
}

async function openTab(label) {
  await (await shown(By.xpath(`//button[@role='tab' and normalize-space()='${label}']`), `the ${label} tab`)).click();
}


test('a new project counts rows, and a sub-counter linked to the main counter follows it', async () => {
  app = await App.start();
  ws = mkdtempSync(join(scratch, 'purlwick-e2e-project-'));
  await chooseWorkspace(ws);
  await waitText('No projects yet');

  await (await button('+ New Project')).click();
  await app.driver.findElement(By.id('proj-title')).sendKeys(TITLE);
  await (await button('Create')).click();
  // Creating opens the project; back on the list it is there to open again.
  await waitText('← All Projects');
  projectId = readdirSync(join(ws, 'projects'))[0];
  await (await button('← All Projects')).click();
  await waitText('+ New Project');
  await (await shown(By.xpath(`//button[.//*[normalize-space()='${TITLE}']]`), 'the project card')).click();
  await waitText('MAIN ROW');
  assert.equal(await app.script('return document.querySelector("h1").innerText'), TITLE);
  assert.deepEqual(await counterDisplay(), { main: '0', subs: [] });

  for (const name of ['Increment', 'Increment', 'Increment', 'Decrement']) await (await button(name)).click();
  await waitFor('row 2 on the page', async () => (await counterDisplay()).main === '2');
  await waitFor('row 2 in counters.json', () => projectFile('counters.json').main.current_row === 2);

  // A sub-counter linked to the main counter from the start.
  await (await button('+ Add subcounter')).click();
  await (await shown(By.id('sub-label'), 'the label field')).sendKeys('Cable Repeat');
  await (await shown(By.id('sub-linked'), 'the link box')).click();
  await app.screenshot('subcounter-dialog');
  await (await button('Add')).click();
  await waitFor('the new card', async () => (await counterDisplay()).subs.length === 1);
  await waitFor('the dialog to close', () => app.script("return document.querySelectorAll('[role=dialog]').length === 0"));
  assert.deepEqual(await counterDisplay(), { main: '2', subs: ['Cable Repeat − 1 +'] });
  const [stored] = projectFile('counters.json').subcounters;
  assert.equal(stored.label, 'Cable Repeat');
  assert.equal(stored.is_linked, true);
  assert.ok(await (await button('Unlink')).isDisplayed());

  // A main step moves the linked sub-counter; its own step leaves the main counter alone.
  await (await button('Increment')).click();
  await waitFor('both counters stepped', async () => (await counterDisplay()).subs[0] === 'Cable Repeat − 2 +');
  assert.equal((await counterDisplay()).main, '3');
  await (await button('Increment subcounter')).click();
  await waitFor('the sub-counter stepped alone', async () => (await counterDisplay()).subs[0] === 'Cable Repeat − 3 +');
  const counters = projectFile('counters.json');
  assert.equal(counters.main.current_row, 3);
  assert.equal(counters.subcounters[0].current_row, 3);
  await app.screenshot('project-counters');
  // The drag handle spans the card's height, its grip centred.
  const handle = await app.script(`
    const card = [...document.querySelectorAll('[data-sc-id]')].find((c) => c.offsetParent !== null);
    const box = (e) => e.getBoundingClientRect();
    const grip = box(card.querySelector('[aria-label="Drag to reorder"] svg'));
    return { card: box(card).height, handle: box(card.querySelector('[aria-label="Drag to reorder"]')).height,
             offset: Math.round(grip.top + grip.height / 2 - box(card).top - box(card).height / 2) };`);
  assert.deepEqual(handle, { card: handle.card, handle: handle.card, offset: 0 });
});

test('the details editor switches the timer on, the timer runs and stops, and renames and tags are saved', async () => {
  await openTab('Details');
  assert.equal(await (await labelled(app, 'Project name')).getAttribute('value'), TITLE);
  assert.equal(existsSync(join(ws, 'projects', projectId, 'timer.json')), false);

  await (await button('Enable timer')).click();
  await waitFor('timer_enabled saved', () => projectFile('project.json').timer_enabled === true);
  assert.ok(await (await button('Disable timer')).isDisplayed());
  // The timer shows once the save has come back.
  const timer = await shown(By.css('[role=timer]'), 'the timer');
  await waitFor('the stopped timer', async () => (await timer.getText()) === '00:00');

  await (await button('Start')).click();
  const started = await waitFor('the session in timer.json', () => {
    const file = projectFile('timer.json');
    return file.active_session_started_at ?? undefined;
  });
  await waitText('+00:01', 5_000);
  await app.screenshot('project-details-timer');
  await (await button('Stop')).click();
  const stopped = await waitFor('the session closed', () => {
    const file = projectFile('timer.json');
    return file.active_session_started_at === null ? file : undefined;
  });
  assert.equal(stopped.sessions.length, 1);
  assert.equal(stopped.sessions[0].started_at, started);
  assert.ok(stopped.total_seconds >= 1 && stopped.total_seconds < 60, JSON.stringify(stopped));
  assert.equal(stopped.sessions[0].duration_s, stopped.total_seconds);
  await waitFor('the total on the page', async () =>
    (await timer.getText()) === `00:${String(stopped.total_seconds).padStart(2, '0')}`);
  assert.ok(await (await button('Start')).isDisplayed());
  assert.equal((await pageText()).includes('+00:'), false);

  // A new name and two tags (one typed with capitals, one ended by a comma) in one burst.
  const name = await labelled(app, 'Project name');
  // Typing over the selected name (WebKitWebDriver holds a chord's modifier for the rest).
  await app.script('arguments[0].focus(); arguments[0].select();', name);
  await name.sendKeys('Cabled Winter Sweater');
  const tags = await labelled(app, 'Tags');
  await tags.sendKeys('Aran,', 'Gift', Key.ENTER);
  const record = await waitFor('the details saved', () => {
    const r = projectFile('project.json');
    return r.tags.length === 2 ? r : undefined;
  });
  assert.equal(record.title, 'Cabled Winter Sweater');
  assert.deepEqual(record.tags, ['aran', 'gift']);
  assert.equal(record.timer_enabled, true);
  await waitFor('the new name in the top bar', async () =>
    (await app.script('return document.querySelector("h1").innerText')) === 'Cabled Winter Sweater');
  assert.equal(await tags.getAttribute('value'), '');
  await app.screenshot('project-details');
});

test('a note typed just before the window closes is kept, and opens again after a restart', async () => {
  await openTab('Notes');
  await waitText('No notes yet');
  await (await button('New note')).click();
  await (await shown(By.css('input[placeholder="Note title…"]'), 'the new-note field')).sendKeys('Swatch', Key.ENTER);
  const editor = await shown(By.css('.cm-content'), 'the note editor');
  assert.equal(await (await shown(By.css('input[aria-label="Note title"]'), 'the title field')).getAttribute('value'), 'Swatch');
  const notesDir = join(ws, 'projects', projectId, 'notes');
  const noteId = readdirSync(notesDir).find((f) => f.endsWith('.meta.json')).replace('.meta.json', '');
  assert.equal(readJson(notesDir, `${noteId}.meta.json`).title, 'Swatch');

  await editor.click();
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('type', '--delay', 20, NOTE_TEXT.slice(0, -1));
  await waitFor('the text in the editor', async () => (await editor.getText()) === NOTE_TEXT.slice(0, -1));
  await app.screenshot('project-note');
  // The last key and the close in one go: its save is still waiting when the window goes, and
  // only the close-time flush can write it.
  xdotool('type', NOTE_TEXT.slice(-1));
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  assert.equal(readFileSync(join(notesDir, `${noteId}.md`), 'utf8'), NOTE_TEXT);

  // A new run knows no workspace; choosing the same one reopens the project.
  app = await App.start();
  await chooseWorkspace(ws);
  await waitText('Cabled Winter Sweater', 15_000);
  await waitText('MAIN ROW');
  assert.deepEqual(await counterDisplay(), { main: '3', subs: ['Cable Repeat − 3 +'] });
  await openTab('Notes');
  await (await shown(By.xpath("//*[normalize-space()='Swatch']"), 'the note in the list')).click();
  const reopened = await shown(By.css('.cm-content'), 'the note editor');
  await waitFor('the saved text', async () => (await reopened.getText()) === NOTE_TEXT);
});

test('an exported project imports into a fresh workspace with its counters, timer and notes', async () => {
  await openTab('Details');
  const outDir = mkdtempSync(join(scratch, 'purlwick-e2e-export-'));
  const zip = join(outDir, 'sweater.zip');
  await (await button('Export project')).click();
  await saveAs(zip);
  await waitText(`Saved to: ${zip}`);
  assert.equal(readFileSync(zip).subarray(0, 2).toString('latin1'), 'PK');

  // A new run with a fresh workspace, and the bundle imported through the open dialog.
  const oldWs = ws;
  await app.quit();
  app = await App.start();
  ws = mkdtempSync(join(scratch, 'purlwick-e2e-import-'));
  await chooseWorkspace(ws);
  await waitText('No projects yet');
  await (await button('Import')).click();
  await answerDialog(await waitDialog('open'), app.wid, zip);
  await waitText('Cabled Winter Sweater');
  assert.deepEqual(readdirSync(join(ws, 'projects')), [projectId]);
  for (const file of ['project.json', 'counters.json', 'timer.json']) {
    assert.deepEqual(projectFile(file), projectFile(file, oldWs), file);
  }
  const notesDir = join(ws, 'projects', projectId, 'notes');
  const md = readdirSync(notesDir).find((f) => f.endsWith('.md'));
  assert.equal(readFileSync(join(notesDir, md), 'utf8'), NOTE_TEXT);

  // The same bundle again: the project exists, so the page asks, and keeping it changes nothing.
  const kept = readFileSync(join(ws, 'projects', projectId, 'project.json'), 'utf8');
  await (await button('Import')).click();
  await answerDialog(await waitDialog('open'), app.wid, zip);
  await waitText('Import conflict');
  assert.ok(await (await button('Overwrite (1)')).isDisplayed());
  await (await button('Keep all existing')).click();
  await waitFor('the dialog to close', async () => !(await pageText()).includes('Import conflict'));
  assert.equal(readFileSync(join(ws, 'projects', projectId, 'project.json'), 'utf8'), kept);

  await (await shown(By.xpath("//button[.//*[normalize-space()='Cabled Winter Sweater']]"), 'the imported card')).click();
  await waitText('MAIN ROW');
  assert.deepEqual(await counterDisplay(), { main: '3', subs: ['Cable Repeat − 3 +'] });
  await app.screenshot('project-imported');
});

test('Export All tells where it saved in the application\'s own dialog over the window', async () => {
  await (await button('← All Projects')).click();
  const zip = join(mkdtempSync(join(scratch, 'purlwick-e2e-all-')), 'all-projects.zip');
  await (await button('Export All')).click();
  await saveAs(zip);
  const dialog = await waitScriptDialog(app);
  assert.match(netWmState(dialog), /_NET_WM_STATE_MODAL/);
  assert.equal(await readAlert(app, dialog), `Saved to: ${zip}`);
  assert.equal(readFileSync(zip).subarray(0, 2).toString('latin1'), 'PK');
});
