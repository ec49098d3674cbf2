// The pattern viewer in the real window: importing a PDF through the native dialog, paging and
// zooming the rendered page, and coming back to the same place after a reload.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { twoPagePdf } from '../lib/pdf.mjs';
import { geometry, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;
// The workspace the first journey chose; the window keeps it for the journeys after it.
let workspace;

after(async () => {
  if (app) await app.quit();
});

// The displayed button of that name: the hidden arrangement holds a second pattern pane.
async function button(name) {
  const found = await app.driver.findElements(By.xpath(`//button[normalize-space()='${name}' or @aria-label='${name}']`));
  for (const element of found) if (await element.isDisplayed()) return element;
  throw new Error(`no displayed button ${name}`);
}

// The page image of the displayed viewer (the hidden arrangement has one too).
function shownPage() {
  return app.script(`
    const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
    return image && image.complete && image.naturalWidth > 0
      ? { alt: image.alt, src: image.src.slice(0, 23), width: image.offsetWidth, height: image.offsetHeight, natural: image.naturalWidth }
      : null;`);
}

function record(ws, id) {
  return JSON.parse(readFileSync(join(ws, 'projects', id, 'project.json'), 'utf8'));
}

// A new project, opened as the workspace's last open one after a reload.
async function openNewProject(title) {
  const project = (await app.invoke('create_project', { title })).ok;
  await app.invoke('update_workspace_settings', {
    settings: { theme: 'latte', last_open_project_id: project.id, portrait_counters_bottom: false },
  });
  await app.reload();
  await waitFor('the project screen', async () => (await app.script('return document.body.innerText')).includes('No patterns yet'), 15_000);
  return project;
}

// Submits the import form under `title`; answers the native file dialog it opens.
async function startImport(title) {
  await (await button('+ Import Pattern')).click();
  await app.driver.findElement(By.id('pattern-title')).sendKeys(title);
  await (await button('Import')).click();
  return waitDialog('open');
}

test('a PDF pattern is imported, paged and zoomed, and reopens where it was left', async () => {
  app = await App.start();
  const ws = mkdtempSync(join(scratch, 'purlwick-e2e-patterns-'));
  workspace = ws;
  const pdfPath = join(scratch, 'two-pages.pdf');
  writeFileSync(pdfPath, twoPagePdf());

  await (await button('Choose Workspace Folder')).click();
  await answerDialog(await waitDialog('folder'), app.wid, ws, { folder: true });
  await waitFor('the project list', async () => (await app.script('return document.body.innerText')).includes('No projects yet'));
  const project = await openNewProject('Chart Test');

  // Import through the list: the native dialog picks the file, the pattern opens at once.
  await answerDialog(await startImport('  Two Pages  '), app.wid, pdfPath);
  const first = await waitFor('the first page', () => shownPage(), 20_000);
  assert.equal(first.alt, 'Two Pages');
  assert.equal(first.src, 'data:image/jpeg;base64,');
  const patternId = await waitFor('the pattern attached', () => record(ws, project.id).pattern_ids[0], 10_000);
  assert.equal(JSON.parse(readFileSync(join(ws, 'patterns', patternId, 'meta.json'), 'utf8')).page_count, 2);
  const text = await app.script('return document.body.innerText');
  assert.ok(text.includes('1 / 2'), text);
  await app.screenshot('pattern-fit-height');

  // Fit to height: the page is as tall as the viewer, and the slider shows what that amounts to.
  const fit = await app.script(`
    const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
    const area = image.parentElement.parentElement;
    const slider = [...document.querySelectorAll('input[type=range]')].find((s) => s.offsetWidth > 0);
    return { image: image.offsetHeight, area: area.clientHeight, slider: Number(slider.value), title: slider.title };`);
  assert.equal(fit.image, fit.area);
  assert.equal(fit.title, 'Fit');
  assert.ok(fit.slider > 10 && fit.slider < 400, JSON.stringify(fit));

  // Next page and one zoom step: one position save after the pause.
  await (await button('Next ›')).click();
  await waitFor('the second page', async () => (await app.script('return document.body.innerText')).includes('2 / 2'));
  await (await button('Zoom in')).click();
  const zoom = Math.round(fit.slider / 10) / 10 + 0.1;
  const saved = await waitFor('the position saved', () => {
    const r = record(ws, project.id);
    return r.last_open_page === 1 && r.last_open_zoom !== null && r.last_open_zoom > 0 ? r : null;
  }, 10_000);
  assert.equal(saved.last_open_pattern_id, patternId);
  assert.ok(Math.abs(saved.last_open_zoom - zoom) < 0.051, `${saved.last_open_zoom} vs ${zoom}`);
  const zoomed = await waitFor('the zoomed page', () => shownPage(), 20_000);
  await app.screenshot('pattern-zoomed');

  // A reload reopens the same pattern, page and zoom.
  await app.reload();
  const again = await waitFor('the page after reload', () => shownPage(), 20_000);
  assert.equal(again.alt, 'Two Pages');
  assert.equal(again.width, zoomed.width);
  // Both pages are the same size, so the page number tells them apart; the bar may settle a
  // frame after the picture.
  await waitFor('the second page after reload', async () => (await app.script('return document.body.innerText')).includes('2 / 2'), 5_000);

  // Ctrl with the wheel rolled away from the user zooms in by a tenth, and is saved like any zoom.
  const centre = await app.script(`
    const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
    const r = image.parentElement.parentElement.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
  const g = geometry(app.wid);
  xdotool('mousemove', Math.round(g.x + centre.x), Math.round(g.y + centre.y));
  await sleep(200);
  xdotool('keydown', 'ctrl');
  xdotool('click', 4);
  xdotool('keyup', 'ctrl');
  const wheeled = await waitFor('the wheel zoom saved', () => {
    const r = record(ws, project.id);
    return r.last_open_zoom > saved.last_open_zoom + 0.05 ? r.last_open_zoom : null;
  }, 10_000);
  assert.ok(Math.abs(wheeled - saved.last_open_zoom - 0.1) < 0.001, `${wheeled} after ${saved.last_open_zoom}`);
});

test('a pattern import that finishes after the knitter went back to the list joins the project it was started in', async () => {
  const project = await openNewProject('Late Import');
  const dialog = await startImport('Late');
  // The file dialog is still open when the page goes back to the list.
  await app.script(`[...document.querySelectorAll('button')].find((b) => b.textContent === '← All Projects').click()`);
  await waitFor('the project list', async () => (await app.script('return document.body.innerText')).includes('Chart Test'));
  await answerDialog(dialog, app.wid, join(scratch, 'two-pages.pdf'));
  const patternId = await waitFor('the pattern attached', () => record(workspace, project.id).pattern_ids[0] ?? null, 10_000);
  assert.equal(JSON.parse(readFileSync(join(workspace, 'patterns', patternId, 'meta.json'), 'utf8')).title, 'Late');

  // Opened again, the project shows it.
  await (await app.driver.findElement(By.xpath(`//*[normalize-space()='Late Import']`))).click();
  const shown = await waitFor('the imported page', () => shownPage(), 20_000);
  assert.equal(shown.alt, 'Late');
});

// The titles of the displayed pattern list (the hidden arrangement holds a second one).
function shownPatternTitles() {
  return app.script(`
    return [...document.querySelectorAll('li')]
      .filter((row) => row.offsetWidth > 0)
      .map((row) => row.querySelector('button').textContent);`);
}

test('a pattern import that finishes after the knitter left and opened the same project again is listed at once', async () => {
  // The project of the journey before is open and holds one pattern.
  const project = (await app.invoke('list_projects', {})).ok.find((entry) => entry.title === 'Late Import');
  await waitFor('the earlier pattern listed', async () => ((await shownPatternTitles()).includes('Late') ? true : null), 10_000);
  const dialog = await startImport('Later');
  // While the file dialog is open the page goes back to the list and opens the same project again.
  await app.script(`[...document.querySelectorAll('button')].find((b) => b.textContent === '← All Projects').click()`);
  await waitFor('the project list', async () => (await app.script('return document.body.innerText')).includes('Chart Test'));
  await app.script(`[...document.querySelectorAll('*')].find((e) => e.children.length === 0 && e.textContent.trim() === 'Late Import').click()`);
  await waitFor('the same project again', async () => ((await shownPatternTitles()).includes('Late') ? true : null), 10_000);
  await answerDialog(dialog, app.wid, join(scratch, 'two-pages.pdf'));

  await waitFor('both patterns attached', () => (record(workspace, project.id).pattern_ids.length === 2 ? true : null), 10_000);
  const titles = await waitFor('the import listed', async () => {
    const shown = await shownPatternTitles();
    return shown.includes('Later') ? shown : null;
  }, 10_000);
  assert.deepEqual(titles, ['Late', 'Later']);
});
