// Journeys where the page must keep what the user did: a workspace whose last project is gone,
// a rename followed at once by other edits, a name typed with pauses, a sub-counter dragged into
// place, another deleted and a third stepped round its range and back, and a running timer
// while the layout option changes, each checked in the workspace's files and after a restart;
// and a row counted, or a note typed as the window closes, after the open project's folder went
// away, which the page reports as not saved (the window staying open to say so, again once the
// user went on, and closing when asked twice in a row, also beside a pattern page that moves
// under the notice), and written once the folder is back; and a note another editor saved in
// Latin-1 and a timer file that can't be read, shown as such and left byte for byte as they were,
// whatever is typed or clicked.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { App, TITLE } from '../lib/app.mjs';
import {
  button,
  chooseWorkspace,
  labelled,
  openOnReload,
  openTab,
  pageText,
  projectWithPdf,
  screenPoint,
  shown,
  shownPageBox,
  waitText,
} from '../lib/page.mjs';
import { twoPagePdf } from '../lib/pdf.mjs';
import { processAlive, sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

const readJson = (...parts) => JSON.parse(readFileSync(join(...parts), 'utf8'));

// A fresh run of the program on the workspace: the native side forgets the folder between runs.
async function startOn(ws) {
  if (app) await app.quit();
  app = await App.start();
  await chooseWorkspace(app, ws);
}

async function newWorkspace(name) {
  const ws = mkdtempSync(join(scratch, `purlwick-e2e-${name}-`));
  await startOn(ws);
  await waitText(app, 'No projects yet');
  return ws;
}

const create = async (title) => (await app.invoke('create_project', { title })).ok;

async function openProject(title) {
  await (await shown(app, By.xpath(`//button[.//*[normalize-space()='${title}']]`), `the card of ${title}`)).click();
  await waitText(app, 'MAIN ROW');
}

// A fresh workspace holding one new project, open on screen.
async function openNewProject(name, title) {
  const ws = await newWorkspace(name);
  const project = await create(title);
  await app.reload();
  await openProject(title);
  return { ws, project };
}

const heading = () => app.script('const h = document.querySelector("h1"); return h ? h.innerText : null;');

// A line typed into the note with real keys, in until the editor shows `text`: xdotool types
// faster than the web view under Xvfb takes keys, which no knitter does.
async function typeLine(editor, line, text) {
  await editor.click();
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('type', '--delay', 20, line);
  await waitFor(`"${text}" in the editor`, async () => (await editor.getText()) === text);
}

test('a workspace whose last project is gone opens on the way back to a list that works', async () => {
  const ws = await newWorkspace('gone');
  const gone = await create('Gone Hat');
  await create('Kept Sock');
  await app.reload();
  await openProject('Gone Hat');
  await waitFor('the open project in workspace.json', () => readJson(ws, 'workspace.json').last_open_project_id === gone.id);
  await app.quit();
  app = null;
  // Deleted on another machine, or renamed by a sync that is not finished.
  renameSync(join(ws, 'projects', gone.id), join(ws, 'projects-elsewhere'));

  await startOn(ws);
  await waitText(app, `Not found`);
  // Forgotten at once: the next start shows the list even if the user closes the window now.
  await waitFor('last_open_project_id cleared', () => readJson(ws, 'workspace.json').last_open_project_id === null);
  // The screen says the project is gone; no automatic write to it is reported as unsaved.
  await sleep(1000);
  assert.equal((await pageText(app)).includes('Not saved'), false);
  await (await button(app, '← All Projects')).click();
  await waitText(app, 'Kept Sock');
  assert.equal((await pageText(app)).includes('Gone Hat'), false);
  await openProject('Kept Sock');
  assert.equal(await heading(), 'Kept Sock');
});

test('a row counted after the open project\'s folder went away is reported as not saved', async () => {
  const { ws, project: hat } = await openNewProject('notsaved', 'Lost Hat');
  // A synced folder moved or a USB stick pulled while the project is open.
  rmSync(join(ws, 'projects', hat.id), { recursive: true });
  await (await button(app, 'Increment')).click();
  const notice = await shown(app, By.css('[role="alert"]'), 'the notice');
  assert.equal(await notice.getText(), `Not saved: Not found: ${hat.id}✕`);
  await (await button(app, 'Close notice')).click();
  await waitFor('the notice closed', async () => !(await pageText(app)).includes('Not saved: '));
});

test('a note typed as the window closes, after the project\'s folder went away, keeps the window open to say so', async () => {
  const { ws, project: scarf } = await openNewProject('closing', 'Lost Scarf');
  await openTab(app, 'Notes');
  await waitText(app, 'No notes yet');
  await (await button(app, 'New note')).click();
  await (await shown(app, By.css('input[placeholder="Note title…"]'), 'the new-note field')).sendKeys('Swatch', Key.ENTER);
  const editor = await shown(app, By.css('.cm-content'), 'the note editor');
  rmSync(join(ws, 'projects', scarf.id), { recursive: true });

  // The line and the close right after: the close-time flush sends the line, and it fails.
  await typeLine(editor, 'Cast on 120', 'Cast on 120');
  xdotool('key', 'alt+F4');
  const notice = await shown(app, By.css('[role="alert"]'), 'the notice');
  assert.equal(await notice.getText(), `Not saved: Not found: ${scarf.id}✕`);
  // Well past the two seconds a close may wait for the page.
  await sleep(3_000);
  assert.ok(processAlive(app.pid), 'the window stayed open');
  assert.deepEqual(windowsNamed(TITLE), [app.wid]);
  await app.screenshot('closing-not-saved');

  // The knitter read the notice and went on: that close is held again.
  await (await button(app, 'Close notice')).click();
  await waitFor('the notice closed', async () => !(await pageText(app)).includes('Not saved: '));
  await typeLine(editor, ' purlwise', 'Cast on 120 purlwise');
  xdotool('key', 'alt+F4');
  await shown(app, By.css('[role="alert"]'), 'the notice again');
  await sleep(3_000);
  assert.ok(processAlive(app.pid), 'the window stayed open again');
  assert.equal(await (await shown(app, By.css('[role="alert"]'), 'the notice')).getText(), `Not saved: Not found: ${scarf.id}✕`);

  // Closed again at once, with nothing done since: it goes.
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  app = null;
});

// A new note in the shown Notes tab, its editor ready.
async function newNote(title) {
  await (await button(app, 'New note')).click();
  await (await shown(app, By.css('input[placeholder="Note title…"]'), 'the new-note field')).sendKeys(title, Key.ENTER);
  return shown(app, By.css('.cm-content'), 'the note editor');
}

// A line typed into the note and the window closed right after. The window stays, with the notice.
async function typeAndClose(editor, line, notice) {
  await typeLine(editor, line, line);
  xdotool('key', 'alt+F4');
  await waitFor('the notice', async () => (await pageText(app)).includes(`Not saved: ${notice}`));
}

test('beside a pattern page at its default zoom, a held close goes when asked again at once', async () => {
  const ws = await newWorkspace('besidepage');
  const { project } = await projectWithPdf(app, ws, 'Page Hat', twoPagePdf());
  await openOnReload(app, project.id);
  await app.reload();
  await waitFor('the first page', () => shownPageBox(app), 20_000);
  await openTab(app, 'Notes');
  const editor = await newNote('Gauge');
  // Past the page's own position save for its opening: the close sends the note alone.
  await sleep(1_000);
  rmSync(join(ws, 'projects', project.id), { recursive: true });

  await typeAndClose(editor, 'Cast on 96', `Not found: ${project.id}`);
  // The notice pushed the page down; the page keeps its viewing position by itself.
  await app.settle();
  await sleep(300);
  assert.ok(processAlive(app.pid), 'the window stayed open');
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  app = null;
});

test('a note typed while the project\'s folder is away is written by the close once the folder is back', async () => {
  const { ws, project: shawl } = await openNewProject('folderback', 'Away Shawl');
  await openTab(app, 'Notes');
  await waitText(app, 'No notes yet');
  const editor = await newNote('Border');
  const folder = join(ws, 'projects', shawl.id);
  const away = join(ws, 'away');
  // A synced folder taken away for a moment.
  renameSync(folder, away);

  await typeAndClose(editor, 'Picot bind-off', `Not found: ${shawl.id}`);
  await sleep(1_000);
  assert.ok(processAlive(app.pid), 'the window stayed open');
  renameSync(away, folder);

  // Nothing done in the window since: the close goes, and writes the text on its way.
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  app = null;
  const notes = readdirSync(join(folder, 'notes')).filter((name) => name.endsWith('.md'));
  assert.equal(notes.length, 1);
  assert.equal(readFileSync(join(folder, 'notes', notes[0]), 'utf8'), 'Picot bind-off');
});

test('a rename followed at once by a tab switch and a status press survives a restart', async () => {
  const { ws, project: hat } = await openNewProject('rename', 'Hat');
  await openTab(app, 'Details');
  const name = await labelled(app, 'Project name');
  await app.script('arguments[0].focus(); arguments[0].select();', name);
  // Everything below happens within the half second that the rename's save waits.
  const started = Date.now();
  await name.sendKeys('Bobble Hat');
  await openTab(app, 'Notes');
  await openTab(app, 'Details');
  await (await button(app, 'Complete')).click();
  console.log(`rename to status press: ${Date.now() - started} ms`);
  const file = () => readJson(ws, 'projects', hat.id, 'project.json');
  await waitFor('the status saved', () => file().status === 'complete');
  // Past every save that could still be waiting.
  await sleep(1000);
  assert.equal(file().title, 'Bobble Hat');

  await startOn(ws);
  await waitFor('the project reopened', async () => (await heading()) === 'Bobble Hat', 15_000);
  await openTab(app, 'Details');
  assert.equal(await (await labelled(app, 'Project name')).getAttribute('value'), 'Bobble Hat');
  assert.equal(await (await button(app, 'Complete')).getAttribute('aria-pressed'), 'true');
  assert.deepEqual({ title: file().title, status: file().status }, { title: 'Bobble Hat', status: 'complete' });
});

test('a name typed with pauses keeps what was typed, and a restart shows it trimmed', async () => {
  const { ws, project: hat } = await openNewProject('pauses', 'Hat');
  await openTab(app, 'Details');
  const name = await labelled(app, 'Project name');
  await name.click();
  // Real key events, with the field focused throughout. Each pause outlasts the half second that a
  // save waits, so its answer comes back while the field is being typed in.
  const keys = (...typed) => app.driver.actions({ async: true }).sendKeys(...typed).perform();
  const shownName = () => name.getAttribute('value');
  const file = () => readJson(ws, 'projects', hat.id, 'project.json');
  await keys(Key.END, ' Bobble ');
  await sleep(1200);
  await keys('Hat');
  await sleep(1200);
  assert.equal(await shownName(), 'Hat Bobble Hat');
  assert.equal(file().title, 'Hat Bobble Hat');

  // Emptied key by key: the stored name stays until a new one is typed.
  await keys(...Array.from('Hat Bobble Hat', () => Key.BACK_SPACE));
  await sleep(1200);
  assert.equal(await shownName(), '');
  assert.equal(file().title, 'Hat Bobble Hat');
  await keys(' Bobble Hat ');
  await sleep(1200);
  assert.equal(await shownName(), ' Bobble Hat ');
  assert.equal(file().title, 'Bobble Hat');

  await startOn(ws);
  await waitFor('the project reopened', async () => (await heading()) === 'Bobble Hat', 15_000);
  await openTab(app, 'Details');
  assert.equal(await (await labelled(app, 'Project name')).getAttribute('value'), 'Bobble Hat');
});

// The sub-counter labels of the shown cards, top to bottom.
const cardOrder = () =>
  app.script(`return [...document.querySelectorAll('[data-sc-id]')].filter((c) => c.offsetParent !== null)
    .map((c) => c.querySelector('.truncate').innerText);`);

test('a sub-counter card dragged to a new place keeps it after a restart', async () => {
  const ws = await newWorkspace('drag');
  const mitt = await create('Mitt');
  for (const label of ['Cuff', 'Thumb', 'Top']) await app.invoke('add_subcounter', { projectId: mitt.id, label });
  // Thumb repeats rows 3 to 6 and starts on a set-up row below them.
  const thumb = readJson(ws, 'projects', mitt.id, 'counters.json').subcounters.find((s) => s.label === 'Thumb');
  await app.invoke('update_subcounter', {
    projectId: mitt.id,
    subcounter: { ...thumb, repeat_start: 3, repeat_end: 6, show_repeat_info: true },
  });
  await app.reload();
  await openProject('Mitt');
  await waitFor('three cards', async () => (await cardOrder()).length === 3);
  assert.deepEqual(await cardOrder(), ['Cuff', 'Thumb', 'Top']);

  // Real pointer events: press the last card's handle, move above the first card, release.
  const handleOf = (label) =>
    shown(app, By.xpath(`//*[@data-sc-id][.//*[normalize-space()='${label}']]//button[@aria-label='Drag to reorder']`), `the handle of ${label}`);
  const from = await screenPoint(app, await handleOf('Top'));
  const to = await screenPoint(app, await handleOf('Cuff'));
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('mousemove', '--sync', from.x, from.y);
  xdotool('mousedown', 1);
  for (let step = 1; step <= 8; step += 1) {
    xdotool('mousemove', '--sync', from.x, Math.round(from.y + ((to.y - 12 - from.y) * step) / 8));
    await sleep(30);
  }
  xdotool('mouseup', 1);
  await waitFor('the new order on the page', async () => (await cardOrder()).join() === 'Top,Cuff,Thumb');
  const stored = () =>
    readJson(ws, 'projects', mitt.id, 'counters.json')
      .subcounters.sort((a, b) => a.sort_order - b.sort_order)
      .map((s) => s.label);
  await waitFor('the new order in counters.json', () => stored().join() === 'Top,Cuff,Thumb');

  // Another card deleted through its dialog: the others stay in the dragged order.
  await (await shown(app, By.xpath("//*[@data-sc-id]//span[normalize-space()='Cuff']"), 'the label of Cuff')).click();
  await (await button(app, 'Delete')).click();
  await waitText(app, 'This cannot be undone.');
  await sleep(600); // the confirmation ignores clicks in its first half second
  await (await button(app, 'Delete')).click();
  await waitFor('two cards', async () => (await cardOrder()).length === 2);
  assert.deepEqual(await cardOrder(), ['Top', 'Thumb']);
  await waitFor('Cuff gone from counters.json', () => stored().join() === 'Top,Thumb');

  // Six "+" up through the set-up rows and round the range, then six "−": each undoes one.
  const thumbCard = () =>
    app.script(`const card = [...document.querySelectorAll('[data-sc-id]')]
      .find((c) => c.offsetParent !== null && c.querySelector('.truncate').innerText === 'Thumb');
      return card.innerText.replace(/\\s+/g, ' ').trim();`);
  const thumbStep = (name) =>
    shown(app, By.xpath(`//*[@data-sc-id][.//*[normalize-space()='Thumb']]//button[@aria-label='${name}']`), `Thumb's ${name}`);
  const path = [
    ...['2', '3', '4', '5', '6', '3 ×1'].map((shows) => ['Increment subcounter', shows]),
    ...['6', '5', '4', '3', '2', '1'].map((shows) => ['Decrement subcounter', shows]),
  ];
  for (const [press, [name, shows]] of path.entries()) {
    await (await thumbStep(name)).click();
    const [row, count = '×0'] = shows.split(' ');
    await waitFor(`Thumb at ${shows} after press ${press + 1}`, async () => (await thumbCard()) === `Thumb ${count} − ${row} +`);
  }
  const thumbStored = () => readJson(ws, 'projects', mitt.id, 'counters.json').subcounters.find((s) => s.label === 'Thumb');
  await waitFor('Thumb back at row 1 in counters.json', () => thumbStored().current_row === 1);
  assert.equal(thumbStored().repeat_count, 0);

  await startOn(ws);
  await waitText(app, 'MAIN ROW', 15_000);
  await waitFor('two cards', async () => (await cardOrder()).length === 2);
  assert.deepEqual(await cardOrder(), ['Top', 'Thumb']);
  assert.equal(await thumbCard(), 'Thumb ×0 − 1 +');
});

test('a running timer survives toggling "portrait counters at bottom"', async () => {
  const ws = await newWorkspace('timer');
  const scarf = await create('Scarf');
  await app.invoke('update_project', { project: { ...scarf, timer_enabled: true } });
  await app.reload();
  await openProject('Scarf');
  const timerFile = () => readJson(ws, 'projects', scarf.id, 'timer.json');
  await (await button(app, 'Start')).click();
  const started = await waitFor('the session in timer.json', () => timerFile().active_session_started_at ?? undefined);

  const layoutOption = By.xpath("//label[.//*[normalize-space()='Move row counters to bottom in portrait']]//input");
  for (const bottom of [true, false]) {
    await (await button(app, 'Open settings')).click();
    await (await shown(app, layoutOption, 'the layout option')).click();
    await waitFor('the option saved', () => readJson(ws, 'workspace.json').portrait_counters_bottom === bottom);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor('the settings closed', async () => !(await pageText(app)).includes('Keyboard Shortcuts'));
  }
  await sleep(1500);
  assert.equal(timerFile().active_session_started_at, started);
  assert.ok(await (await button(app, 'Stop')).isDisplayed());
  await waitText(app, '+00:0');

  await (await button(app, 'Stop')).click();
  const stopped = await waitFor('the session closed', () => (timerFile().active_session_started_at === null ? timerFile() : undefined));
  assert.equal(stopped.sessions.length, 1);
  assert.equal(stopped.sessions[0].started_at, started);
  assert.ok(stopped.total_seconds >= 1, JSON.stringify(stopped));
});

test('a note saved elsewhere in Latin-1 and a timer file that cannot be read stay as they are, whatever is typed', async () => {
  const ws = await newWorkspace('latin');
  const cowl = await create('Cowl');
  await app.invoke('update_project', { project: { ...cowl, timer_enabled: true } });
  const dir = join(ws, 'projects', cowl.id);
  const latin = Buffer.from('Café yarn, 20 sts', 'latin1');
  const timer = Buffer.from('{"version":1,"total_seconds":7200,"active_session_started_at":null,"sessions":[],"by":"Ren\xe9"}', 'latin1');
  writeFileSync(join(dir, 'notes', 'n1.meta.json'),
    '{"version":1,"id":"n1","title":"Yarn","created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"}');
  writeFileSync(join(dir, 'notes', 'n1.md'), latin);
  writeFileSync(join(dir, 'timer.json'), timer);
  const unchanged = () => {
    assert.deepEqual(readFileSync(join(dir, 'notes', 'n1.md')), latin);
    assert.deepEqual(readFileSync(join(dir, 'timer.json')), timer);
  };
  await app.reload();
  await openProject('Cowl');

  await waitText(app, "The timer can't be read");
  assert.equal((await pageText(app)).includes('00:00'), false);
  await openTab(app, 'Notes');
  await (await shown(app, By.xpath("//*[normalize-space()='Yarn']"), 'the note in the list')).click();
  await waitText(app, "This note can't be opened");
  await waitText(app, 'not UTF-8 text');
  assert.equal(await app.script('return document.querySelector(".cm-content") === null'), true);

  const pane = await shown(app, By.xpath("//*[normalize-space()=\"This note can't be opened\"]"), 'the message');
  await pane.click();
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('type', '--delay', 20, 'x');
  await sleep(1500); // longer than a note's save delay
  unchanged();
  assert.equal((await pageText(app)).includes('Not saved'), false);

  // Nothing waits to be written, so the window closes at once and the files stay.
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  app = null;
  unchanged();
});
