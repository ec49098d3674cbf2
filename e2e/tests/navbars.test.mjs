// A navigation bar in the real window: a new horizontal bar, of the default thickness, dragged
// by its middle with the real pointer moves by the drag and keeps its thickness.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { button, chooseWorkspace, projectWithTwoPagePdf, shownPageBox, waitText } from '../lib/page.mjs';
import { geometry, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

// The shown bar's box in the page.
const barBox = () =>
  app.script(`
    const bar = [...document.querySelectorAll('[data-bar-id]')].find((b) => b.offsetWidth > 0);
    if (!bar) return null;
    const r = bar.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };`);

test('a new horizontal bar dragged by its middle moves by the drag and keeps its thickness', async () => {
  app = await App.start();
  const ws = mkdtempSync(join(scratch, 'purlwick-e2e-navbars-'));
  await chooseWorkspace(app, ws);
  const { project, pattern } = await projectWithTwoPagePdf(app, scratch, 'Bar Drag');
  await app.reload();
  await waitFor('the first page', () => shownPageBox(app), 20_000);
  await waitText(app, '1 / 2');

  await (await button(app, 'Show annotations')).click();
  await (await button(app, 'Horizontal')).click();
  // The page is fitted anew under the opened toolbar: measure once the bar lies across it.
  let box;
  const before = await waitFor('the new bar across the settled page', async () => {
    await app.settle();
    const bar = await barBox();
    box = await shownPageBox(app);
    return bar && box && Math.abs(bar.width - box.width) < 0.5 ? bar : undefined;
  }, 10_000);
  const drawn = (6 * box.width) / 600;
  assert.ok(Math.abs(before.height - drawn) < 0.5, `a new bar is ${before.height} px, not ${drawn}`);
  assert.ok(before.height < 12, 'a default bar is thinner than the resize handle');

  // Press in the middle of the bar, move down in steps, release.
  xdotool('windowactivate', '--sync', app.wid);
  const g = geometry(app.wid);
  const x = Math.round(g.x + before.left + before.width / 2);
  const y = Math.round(g.y + before.top + before.height / 2);
  const drag = 90;
  xdotool('mousemove', x, y);
  await sleep(100);
  xdotool('mousedown', 1);
  for (let i = 1; i <= 9; i++) {
    xdotool('mousemove', x, y + (drag * i) / 9);
    await sleep(20);
  }
  xdotool('mouseup', 1);
  const letGo = (y + drag - g.y - box.top) / box.height;

  // The release also toggles the selection, which may fit the page anew: compare in fractions
  // of the page box as it is now.
  await app.settle();
  const now = await shownPageBox(app);
  const after = await barBox();
  const centre = (after.top + after.height / 2 - now.top) / now.height;
  assert.ok(Math.abs(centre - letGo) < 0.01, `the bar's centre line is at ${centre}, the pointer let go at ${letGo}`);
  assert.ok(Math.abs(after.height - (6 * now.width) / 600) < 0.5, `the bar went from ${before.height} to ${after.height} px`);

  // What was saved: the bar's centre line where the pointer let go, its thickness as made.
  const bar = await waitFor('the moved bar saved', async () => {
    const record = (await app.invoke('get_annotations', { patternId: pattern.id, page: 0, projectId: project.id })).ok;
    const saved = record?.navigation_bars?.[0];
    return saved && saved.position > 0.2 + 1e-6 ? saved : undefined;
  }, 5_000);
  assert.equal(bar.thickness, 6);
  assert.ok(Math.abs(bar.position - letGo) < 0.01, `saved at ${bar.position}, the pointer let go at ${letGo}`);
});
