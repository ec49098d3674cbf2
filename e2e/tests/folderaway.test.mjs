// Journeys with the open project's folder moved away for a while and brought back, as a sync or
// a pulled USB stick does: a note opened and a page turned to meanwhile say they can't be read
// instead of offering an empty editor or a blank page to draw on, whatever the knitter types or
// draws, and open on "Try again" once the folder is back; two lines, the second not saved
// meanwhile, stay on the page through a zoom. Each ends with the window closed and what it left
// in the files.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { drawStroke, markupPixels, screenAt } from '../lib/markup.mjs';
import {
  button,
  chooseWorkspace,
  openOnReload,
  openTab,
  projectWithTwoPagePdf,
  shown,
  shownPageBox,
  shownText,
  waitText,
} from '../lib/page.mjs';
import { geometry, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

const NOTE_UNREADABLE = "This note can't be opened";
const MARKUP_UNREADABLE = "This page's markup can't be opened";

// The box of something that can't be read, by its title.
const failureBox = (title) => By.xpath(`//*[@role='alert'][h2[normalize-space()="${title}"]]`);
const failureShown = async (title) => (await shownText(app, failureBox(title))) !== undefined;

// A fresh run of the program on a new workspace.
async function newWorkspace(name) {
  if (app) await app.quit();
  app = await App.start();
  const ws = mkdtempSync(join(scratch, `purlwick-e2e-${name}-`));
  await chooseWorkspace(app, ws);
  await waitText(app, 'No projects yet');
  return ws;
}

// Moves the project's folder out of projects/; answers how to bring it back.
function moveAway(ws, projectId) {
  const folder = join(ws, 'projects', projectId);
  const away = join(ws, `away-${projectId}`);
  renameSync(folder, away);
  return () => renameSync(away, folder);
}

// Alt+F4, and the program ends.
async function closeWindow() {
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();
  app = null;
}

// The project made last opens on its pattern's first page, the annotation tools shown.
async function openFirstPageWithTools() {
  await app.reload();
  await waitFor('the first page', () => shownPageBox(app), 20_000);
  await waitText(app, '1 / 2');
  await (await button(app, 'Show annotations')).click();
}

// The probe's answer once `done` holds for it, or its last answer after `ms`: what the page
// showed is kept, and the journey goes on to what the close leaves on disk.
async function lastSeen(probe, done, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const seen = await probe();
    if (done(seen) || Date.now() > end) return seen;
    await sleep(100);
  }
}

test('a note opened while the project\'s folder is away takes no typing, opens on "Try again" once it is back, and keeps its text', async () => {
  const ws = await newWorkspace('away-note');
  const project = (await app.invoke('create_project', { title: 'Away Mitts' })).ok;
  const notes = join(ws, 'projects', project.id, 'notes');
  writeFileSync(join(notes, 'n1.meta.json'),
    '{"version":1,"id":"n1","title":"Gauge","created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"}');
  writeFileSync(join(notes, 'n1.md'), 'Cast on 120');
  await openOnReload(app, project.id);
  await app.reload();
  await waitText(app, 'MAIN ROW', 15_000);
  await openTab(app, 'Notes');
  const inList = By.xpath("//*[normalize-space()='Gauge']");
  const editorText = () => shownText(app, By.css('.cm-content'));
  await (await shown(app, inList, 'the note in the list')).click();
  await waitFor('the note in the editor', async () => (await editorText()) === 'Cast on 120');
  await (await button(app, '← Notes')).click();
  const listed = await shown(app, inList, 'the note in the list again');
  const bringBack = moveAway(ws, project.id);

  await listed.click();
  await waitFor('the note open', async () => (await failureShown(NOTE_UNREADABLE)) || (await editorText()) !== undefined);
  // A click where the note's first line would be, and a key.
  const row = await app.script('const r = arguments[0].parentElement.getBoundingClientRect(); return { left: r.left, bottom: r.bottom };',
    await button(app, '← Notes'));
  const g = geometry(app.wid);
  xdotool('windowactivate', '--sync', app.wid);
  xdotool('mousemove', Math.round(g.x + row.left + 60), Math.round(g.y + row.bottom + 12));
  xdotool('click', 1);
  xdotool('type', '--delay', 20, 'x');
  await sleep(1_500); // past a note's save delay
  const whileAway = { box: await failureShown(NOTE_UNREADABLE), editor: (await editorText()) ?? null };

  bringBack();
  if (whileAway.box) {
    await (await button(app, 'Try again')).click();
    await waitFor('the note in the editor', async () => (await editorText()) === 'Cast on 120');
    assert.equal(await failureShown(NOTE_UNREADABLE), false);
  }
  await closeWindow();
  assert.deepEqual(
    { whileAway, file: readFileSync(join(notes, 'n1.md'), 'utf8') },
    { whileAway: { box: true, editor: null }, file: 'Cast on 120' },
  );
});

test('a page turned to while the project\'s folder is away takes no stroke, shows its line on "Try again" once it is back, and keeps its markup', async () => {
  const ws = await newWorkspace('away-page');
  const { project, pattern } = await projectWithTwoPagePdf(app, scratch, 'Away Chart');
  // The second page holds a line saved earlier.
  const layer = JSON.stringify([
    { type: 'line', id: 'saved-line', points: [0.2, 0.3, 0.5, 0.34, 0.8, 0.3], normalized: true, color: '#c2723a', strokeWidth: 3, opacity: 1 },
  ]);
  const file = join(ws, 'projects', project.id, 'annotations', `${pattern.id}-p1.json`);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify({
    version: 1, pattern_id: pattern.id, page: 1, navigation_bars: [], markup_layer: layer, updated_at: '2024-01-01T00:00:00+00:00',
  }));
  const SAVED = [0.15, 0.25, 0.85, 0.4];
  const TRIED = [0.15, 0.55, 0.75, 0.75];
  await openFirstPageWithTools();
  // The line shows on the second page; back on the first, the pen is taken up.
  await (await button(app, 'Next ›')).click();
  await waitText(app, '2 / 2');
  await waitFor('the saved line on the second page', async () => (await markupPixels(app, SAVED)) > 0, 10_000);
  await (await button(app, '‹ Prev')).click();
  await waitText(app, '1 / 2');
  await waitFor('the first page again', () => shownPageBox(app), 20_000);
  await (await button(app, 'Draw')).click();
  await waitFor('the first page kept as the place to open', async () =>
    (await app.invoke('get_project', { projectId: project.id })).ok.last_open_page === 0, 10_000);
  await sleep(1_000);
  const bringBack = moveAway(ws, project.id);

  await (await button(app, 'Next ›')).click();
  await waitText(app, '2 / 2');
  await waitFor('the second page\'s markup, or why there is none', async () =>
    (await failureShown(MARKUP_UNREADABLE)) || (await markupPixels(app, TRIED)) >= 0, 10_000);
  // Past the position save of the step, whose failure puts a notice above the page.
  await sleep(1_500);
  const box = await waitFor('the second page', () => shownPageBox(app), 20_000);
  await drawStroke(app, box, [0.2, 0.6], [0.7, 0.7]);
  await sleep(1_500); // past the page's save delay
  const whileAway = { box: await failureShown(MARKUP_UNREADABLE), canvas: (await markupPixels(app, TRIED)) !== -1 };

  bringBack();
  if (whileAway.box) {
    await (await button(app, 'Try again')).click();
    await waitFor('the saved line back on the page', async () => (await markupPixels(app, SAVED)) > 0, 10_000);
    assert.equal(await markupPixels(app, TRIED), 0, 'the stroke tried while the folder was away is not on the page');
    assert.equal(await failureShown(MARKUP_UNREADABLE), false);
  }
  await closeWindow();
  assert.deepEqual(
    { whileAway, markup: JSON.parse(readFileSync(file, 'utf8')).markup_layer },
    { whileAway: { box: true, canvas: false }, markup: layer },
  );
});

// Two ways to zoom the page one step in.
const ZOOMS = [
  ['the "Zoom in" button', async () => (await button(app, 'Zoom in')).click()],
  ['ctrl with the wheel over the page', async (box) => {
    const over = screenAt(app, box, 0.5, 0.45);
    xdotool('mousemove', over.x, over.y);
    await sleep(200);
    xdotool('keydown', 'ctrl');
    xdotool('click', 4);
    xdotool('keyup', 'ctrl');
  }],
];

for (const [way, zoom] of ZOOMS) {
  test(`a line not saved while the project's folder is away stays beside the saved one through a zoom by ${way}, and the close writes both once the folder is back`, async () => {
    const ws = await newWorkspace('away-zoom');
    const { project, pattern } = await projectWithTwoPagePdf(app, scratch, 'Zoom Chart');
    const file = join(ws, 'projects', project.id, 'annotations', `${pattern.id}-p0.json`);
    const storedLines = () => JSON.parse(JSON.parse(readFileSync(file, 'utf8')).markup_layer);
    const FIRST = [0.15, 0.15, 0.55, 0.35];
    const SECOND = [0.25, 0.55, 0.75, 0.75];
    await openFirstPageWithTools();
    await (await button(app, 'Draw')).click();
    await app.settle();
    const box = await shownPageBox(app);
    await drawStroke(app, box, [0.2, 0.2], [0.5, 0.3]);
    const [first] = await waitFor('the first line on disk', () => (storedLines().length === 1 ? storedLines() : undefined), 10_000);
    await sleep(1_000); // past the page's own position save for its opening
    const bringBack = moveAway(ws, project.id);

    await drawStroke(app, box, [0.3, 0.6], [0.7, 0.7]);
    assert.ok((await markupPixels(app, SECOND)) > 0, 'the second line is drawn');
    await waitText(app, 'Not saved');
    // The notice moved the page: measure it again.
    await app.settle();
    const before = await shownPageBox(app);
    await zoom(before);
    await waitFor('the page zoomed', async () => (await shownPageBox(app))?.width > before.width + 1, 20_000);
    const afterZoom = await lastSeen(
      async () => ({ first: (await markupPixels(app, FIRST)) > 0, second: (await markupPixels(app, SECOND)) > 0 }),
      (seen) => seen.first && seen.second,
      5_000,
    );

    bringBack();
    await closeWindow();
    const kept = storedLines().map((line) => (JSON.stringify(line) === JSON.stringify(first)
      ? 'the first line'
      : `a ${line.type} from ${line.points[0].toFixed(1)}, ${line.points[1].toFixed(1)}`));
    assert.deepEqual(
      { afterZoom, kept },
      { afterZoom: { first: true, second: true }, kept: ['the first line', 'a line from 0.3, 0.6'] },
    );
  });
}
