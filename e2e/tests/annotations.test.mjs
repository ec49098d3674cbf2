// Markup on a PDF page in the real window: a line drawn with real pointer events and a text
// placed with the text tool, a page step away and back straight after, and a restart. Both are
// on disk and drawn again on the page. A text box still open at a page step keeps its text.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { projectWithTwoPagePdf, shownPageBox as shownPage, waitText as waitPageText } from '../lib/page.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { drawStroke, markupPixels as canvasPixels, screenAt as screenPoint } from '../lib/markup.mjs';
import { geometry, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

const pageText = () => app.script('return document.body.innerText');

const waitText = (text, ms) => waitPageText(app, text, ms);

// Both arrangements of the project screen are built, one hidden: take the shown button.
async function button(name) {
  return waitFor(`a shown button "${name}"`, async () => {
    const found = await app.driver.findElements(By.xpath(`//button[normalize-space()='${name}' or @aria-label='${name}']`));
    for (const element of found) if (await element.isDisplayed()) return element;
    return undefined;
  }, 5_000);
}

async function chooseWorkspace(folder) {
  await (await button('Choose Workspace Folder')).click();
  await answerDialog(await waitDialog('folder'), app.wid, folder, { folder: true });
  await waitFor('the chosen workspace', async () => (await app.invoke('get_workspace_path', {})).ok === folder, 10_000);
}

// The shown page image, once drawn: its box on screen.
const shownPageBox = () => shownPage(app);

const screenAt = (box, fx, fy) => screenPoint(app, box, fx, fy);

// Painted pixels of the shown markup canvas inside a region given as fractions of the page box.
const markupPixels = (region) => canvasPixels(app, region);

// The screen point at the centre of an element.
async function centreOf(element) {
  const r = await app.script('const r = arguments[0].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };', element);
  const g = geometry(app.wid);
  return { x: Math.round(g.x + r.x), y: Math.round(g.y + r.y) };
}

// The text boxes open on the page.
const textBoxes = async () => (await app.driver.findElements(By.css('textarea[aria-label="Text"]'))).length;

// Opens a text box with a real click at a point of the page box and types into it until the box
// holds the text; answers the point clicked.
async function typeInNewTextBox(box, fx, fy, text) {
  const spot = screenAt(box, fx, fy);
  xdotool('mousemove', spot.x, spot.y);
  xdotool('click', 1);
  await waitFor('the text box', async () => (await textBoxes()) > 0, 5_000);
  xdotool('type', '--delay', 20, text);
  // Keys pass through the input method, so a click sent at once can overtake the last of them.
  await waitFor('the typed text in the box', async () =>
    (await app.driver.findElement(By.css('textarea[aria-label="Text"]')).getAttribute('value')) === text, 5_000);
  return spot;
}

const STROKE_REGION = [0.15, 0.15, 0.55, 0.35];
const TEXT_REGION = [0.3, 0.6, 0.7, 0.75];

async function storedMarkup(patternId, projectId) {
  const record = (await app.invoke('get_annotations', { patternId, page: 0, projectId })).ok;
  return JSON.parse(record.markup_layer || '[]');
}

// A fresh run on a new workspace showing the first page of a two-page PDF, annotations open.
async function firstPageOfNewPattern(name, title) {
  if (app) await app.quit();
  app = await App.start();
  const ws = mkdtempSync(join(scratch, `purlwick-e2e-${name}-`));
  await chooseWorkspace(ws);
  const { project, pattern } = await projectWithTwoPagePdf(app, scratch, title);
  await app.reload();
  const box = await waitFor('the first page', () => shownPageBox(), 20_000);
  await waitText('1 / 2');
  await (await button('Show annotations')).click();
  return { ws, project, pattern, box };
}

test('a drawn line and a placed text survive a page step straight after, and a restart', async () => {
  const { ws, project, pattern, box } = await firstPageOfNewPattern('annotations', 'Markup Test');
  await (await button('Draw')).click();
  xdotool('windowactivate', '--sync', app.wid);

  // A stroke with the real pointer.
  await drawStroke(app, box, [0.2, 0.2], [0.5, 0.32]);
  assert.ok((await markupPixels(STROKE_REGION)) > 0, 'the stroke is drawn');

  // A text: a click opens the box, typing fills it, a click elsewhere on the page commits it.
  await (await button('Text')).click();
  const spot = await typeInNewTextBox(box, 0.35, 0.62, 'k2tog');
  const away = screenAt(box, 0.8, 0.9);
  xdotool('mousemove', away.x, away.y);
  xdotool('click', 1);
  await waitFor('the text committed', async () => (await textBoxes()) === 0, 5_000);

  // Straight on to the next page and back, well within the save delay.
  await (await button('Next ›')).click();
  await waitText('2 / 2');
  await (await button('‹ Prev')).click();
  await waitText('1 / 2');
  await waitFor('the first page again', () => shownPageBox(), 20_000);
  const saved = await storedMarkup(pattern.id, project.id);
  assert.deepEqual(saved.map((shape) => shape.type), ['line', 'text']);
  assert.equal(saved[1].text, 'k2tog');
  await waitFor('the markup drawn again', async () => (await markupPixels(STROKE_REGION)) > 0 && (await markupPixels(TEXT_REGION)) > 0, 5_000);
  // The viewing position lands on the first page before the window closes.
  await waitFor('the position saved', async () => (await app.invoke('get_project', { projectId: project.id })).ok.last_open_page === 0, 10_000);
  await sleep(1000);

  // A second line, then at once the text opened for editing, and the window closed: the save
  // still waiting when it goes must keep the text under edit.
  await (await button('Draw')).click();
  const textTool = await centreOf(await button('Text'));
  xdotool('windowactivate', '--sync', app.wid);
  const second = screenAt(box, 0.6, 0.45);
  xdotool('mousemove', second.x, second.y);
  xdotool('mousedown', 1);
  for (let i = 1; i <= 4; i++) {
    const p = screenAt(box, 0.6 + 0.02 * i, 0.45);
    xdotool('mousemove', p.x, p.y);
  }
  xdotool('mouseup', 1);
  xdotool('mousemove', textTool.x, textTool.y);
  xdotool('click', 1);
  xdotool('mousemove', spot.x + 12, spot.y + 10);
  xdotool('click', 1);
  xdotool('key', 'alt+F4');
  await app.waitExit(10_000);
  await app.quit();

  app = await App.start();
  await chooseWorkspace(ws);
  await waitFor('the first page after the restart', () => shownPageBox(), 20_000);
  await waitText('1 / 2');
  const reread = await storedMarkup(pattern.id, project.id);
  assert.deepEqual(reread.map((shape) => shape.type).sort(), ['line', 'line', 'text']);
  assert.equal(reread.find((shape) => shape.type === 'text').text, 'k2tog');
  await waitFor('the lines and the text drawn after the restart', async () =>
    (await markupPixels(STROKE_REGION)) > 0 && (await markupPixels(TEXT_REGION)) > 0, 10_000);
});

test('a text box left open when the page steps on keeps its text on the page it was typed on', async () => {
  const { ws, project, pattern, box } = await firstPageOfNewPattern('open-text', 'Open Box');
  await (await button('Text')).click();
  xdotool('windowactivate', '--sync', app.wid);
  await typeInNewTextBox(box, 0.35, 0.62, 'sl1 k1');

  // No "Done": the box is still open when the page steps on.
  await (await button('Next ›')).click();
  await waitText('2 / 2');
  await waitFor('the text stored on the first page', async () =>
    (await storedMarkup(pattern.id, project.id)).some((shape) => shape.type === 'text' && shape.text === 'sl1 k1'), 5_000);

  await app.quit();
  app = await App.start();
  await chooseWorkspace(ws);
  await waitFor('the pattern after the restart', () => shownPageBox(), 20_000);
  if ((await pageText()).includes('2 / 2')) await (await button('‹ Prev')).click();
  await waitText('1 / 2');
  const saved = await storedMarkup(pattern.id, project.id);
  assert.deepEqual(saved.map((shape) => [shape.type, shape.text]), [['text', 'sl1 k1']]);
  const second = (await app.invoke('get_annotations', { patternId: pattern.id, page: 1, projectId: project.id })).ok;
  assert.deepEqual(JSON.parse(second.markup_layer || '[]'), []);
  await waitFor('the text drawn on the first page', async () => (await markupPixels(TEXT_REGION)) > 0, 10_000);
});
