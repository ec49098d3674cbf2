// The page bar under a pattern at the window's minimum size: every control on screen, whole,
// on one line and the topmost element where it is drawn.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { projectWithTwoPagePdf } from '../lib/page.mjs';
import { geometry, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

// Each control of the shown page bar and what keeps it from being whole and usable.
const MEASURE_BAR = `
  const zoomOut = [...document.querySelectorAll('button[aria-label="Zoom out"]')].find((b) => b.offsetWidth > 0);
  if (!zoomOut) return null;
  const bar = zoomOut.parentElement.parentElement;
  const barBox = bar.getBoundingClientRect();
  const lines = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
  };
  const clippedBy = (element, box) => {
    for (let up = element.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const b = up.getBoundingClientRect();
      if (box.left < b.left - 0.5 || box.right > b.right + 0.5 || box.top < b.top - 0.5 || box.bottom > b.bottom + 0.5) {
        return up.tagName + '.' + up.className;
      }
    }
    return null;
  };
  const controls = [...bar.querySelectorAll('button, input, span')].map((element) => {
    const box = element.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return {
      name: element.getAttribute('aria-label') || element.textContent.trim() || element.tagName,
      left: Math.round(box.left), right: Math.round(box.right), top: Math.round(box.top), bottom: Math.round(box.bottom),
      lines: element.tagName === 'INPUT' ? 1 : lines(element),
      onScreen: box.left >= 0 && box.right <= innerWidth + 0.5 && box.top >= 0 && box.bottom <= innerHeight + 0.5,
      clippedBy: clippedBy(element, box),
      reachable: hit !== null && (hit === element || element.contains(hit)),
      overflows: element.scrollWidth > element.clientWidth + 1,
    };
  });
  return { bar: { width: Math.round(barBox.width), height: Math.round(barBox.height) }, window: [innerWidth, innerHeight], controls };`;

test('at the minimum window size every page bar control is whole, on one line and clickable', async () => {
  app = await App.start();
  const ws = mkdtempSync(join(scratch, 'purlwick-e2e-pagebar-'));
  const choose = await app.driver.findElement(By.xpath("//button[normalize-space()='Choose Workspace Folder']"));
  await choose.click();
  await answerDialog(await waitDialog('folder'), app.wid, ws, { folder: true });
  await waitFor('the project list', async () => (await app.script('return document.body.innerText')).includes('No projects yet'));

  // A project showing a two-page PDF, so the bar holds the page group as well as the zoom group.
  await projectWithTwoPagePdf(app, scratch, 'Bar Test');

  xdotool('windowsize', app.wid, 200, 200);
  await waitFor('the minimum size', () => {
    const g = geometry(app.wid);
    return g.width === 400 && g.height === 600;
  }, 5_000);
  await app.reload();
  try {
    await waitFor('the page bar', async () => (await app.script('return document.body.innerText')).includes('1 / 2'), 20_000);
  } catch (error) {
    await app.screenshot('pagebar-missing');
    throw error;
  }
  await app.screenshot('pagebar-400x600');
  const again = await app.script(MEASURE_BAR);
  console.log(JSON.stringify(again));

  assert.deepEqual(again.window, [400, 600]);
  const names = again.controls.map((c) => c.name);
  for (const name of ['Show annotations', '‹ Prev', '1 / 2', 'Next ›', 'Zoom out', 'Zoom', 'Zoom in', 'Portrait', 'Landscape']) {
    assert.ok(names.includes(name), `${name} in ${names.join(', ')}`);
  }
  const faults = again.controls.filter((c) => c.lines !== 1 || !c.onScreen || c.clippedBy !== null || !c.reachable || c.overflows);
  assert.deepEqual(faults, [], JSON.stringify(again));

  // And it works there: the next page is reached through the bar.
  await app.driver.findElement(By.xpath("//button[normalize-space()='Next ›' and not(@disabled)]")).click();
  await waitFor('the second page', async () => (await app.script('return document.body.innerText')).includes('2 / 2'));
  xdotool('windowsize', app.wid, 1200, 800);
  await waitFor('the size to come back', () => geometry(app.wid).width === 1200, 5_000);
});
