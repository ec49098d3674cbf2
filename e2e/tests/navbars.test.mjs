// Navigation bars in the real window: a new bar dragged by its middle with the real pointer moves
// to where the pointer lets go, keeps its thickness and its selection. At the page's own zoom and
// zoomed out until a new bar is drawn about a pixel thin.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { button, chooseWorkspace, projectWithTwoPagePdf, shownPageBox, waitText } from '../lib/page.mjs';
import { geometry, sleep, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

afterEach(async () => {
  if (app) await app.quit();
  app = undefined;
});

// The shown bar: its box in the page and whether it is selected.
const barBox = () =>
  app.script(`
    const bar = [...document.querySelectorAll('[data-bar-id]')].find((b) => b.offsetWidth > 0);
    if (!bar) return null;
    const r = bar.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, selected: bar.getAttribute('aria-pressed') };`);

// The page box, once two measures a frame apart agree.
async function settledPageBox(what) {
  let last = null;
  return waitFor(what, async () => {
    await app.settle();
    const box = await shownPageBox(app);
    const same = box && last && ['left', 'top', 'width', 'height'].every((k) => Math.abs(box[k] - last[k]) < 0.01);
    last = box;
    return same ? box : undefined;
  }, 10_000);
}

for (const { axis, zoomOutSteps, thin } of [
  { axis: 'horizontal', zoomOutSteps: 0, thin: false },
  { axis: 'horizontal', zoomOutSteps: 4, thin: true },
  { axis: 'vertical', zoomOutSteps: 4, thin: true },
]) {
  const horizontal = axis === 'horizontal';
  const name = `a new ${axis} bar, page zoomed out ${zoomOutSteps} steps, dragged by its middle moves to where the pointer lets go and keeps its thickness and selection`;
  test(name, async () => {
    app = await App.start();
    const ws = mkdtempSync(join(scratch, 'purlwick-e2e-navbars-'));
    await chooseWorkspace(app, ws);
    const { project, pattern } = await projectWithTwoPagePdf(app, scratch, 'Bar Drag');
    await app.reload();
    await waitFor('the first page', () => shownPageBox(app), 20_000);
    await waitText(app, '1 / 2');

    await (await button(app, 'Show annotations')).click();
    const fitted = await settledPageBox('the page under the opened toolbar');
    for (let i = 0; i < zoomOutSteps; i++) await (await button(app, 'Zoom out')).click();
    if (zoomOutSteps > 0) {
      await waitFor('the page zoomed out', async () => {
        const box = await shownPageBox(app);
        return box && box.width < fitted.width / 2;
      }, 20_000);
    }
    await (await button(app, horizontal ? 'Horizontal' : 'Vertical')).click();
    // Measure once the bar lies across the settled page.
    const box = await settledPageBox('the settled page');
    const before = await waitFor('the new bar across the page', async () => {
      const bar = await barBox();
      return bar && Math.abs(horizontal ? bar.width - box.width : bar.height - box.height) < 0.5 ? bar : undefined;
    }, 10_000);
    const drawn = (6 * box.width) / 600;
    const thickness = (bar) => (horizontal ? bar.height : bar.width);
    assert.ok(Math.abs(thickness(before) - drawn) < 0.5, `a new bar is ${thickness(before)} px, not ${drawn}`);
    assert.ok(thin ? thickness(before) < 2 : thickness(before) < 12, `a new bar is ${thickness(before)} px thick`);
    // A new bar is selected.
    assert.equal(before.selected, 'true');

    // Press in the middle of the bar, move along the page in steps, release.
    xdotool('windowactivate', '--sync', app.wid);
    const g = geometry(app.wid);
    const x = Math.round(g.x + before.left + before.width / 2);
    const y = Math.round(g.y + before.top + before.height / 2);
    // Half the page along the bar's axis: from its start at 0.2 to about 0.7.
    const drag = Math.round((horizontal ? box.height : box.width) / 2);
    xdotool('mousemove', x, y);
    await sleep(100);
    xdotool('mousedown', 1);
    for (let i = 1; i <= 9; i++) {
      const step = (drag * i) / 9;
      if (horizontal) xdotool('mousemove', x, y + step);
      else xdotool('mousemove', x + step, y);
      await sleep(20);
    }
    xdotool('mouseup', 1);
    const letGo = horizontal ? (y + drag - g.y - box.top) / box.height : (x + drag - g.x - box.left) / box.width;

    await app.settle();
    const now = await shownPageBox(app);
    const after = await barBox();
    const length = horizontal ? now.height : now.width;
    const centre = horizontal ? after.top + after.height / 2 - now.top : after.left + after.width / 2 - now.left;
    // Within a pixel of where the pointer let go.
    assert.ok(Math.abs(centre - letGo * length) < 1, `the bar's centre line is at ${centre} px, the pointer let go at ${letGo * length} px`);
    assert.ok(Math.abs(thickness(after) - thickness(before)) < 0.5, `the bar went from ${thickness(before)} to ${thickness(after)} px`);
    assert.equal(after.selected, before.selected, 'the release of the drag changed the selection');
    // What was saved: the bar's centre line where the pointer let go, its thickness as made.
    const bar = await waitFor('the moved bar saved', async () => {
      const record = (await app.invoke('get_annotations', { patternId: pattern.id, page: 0, projectId: project.id })).ok;
      const saved = record?.navigation_bars?.[0];
      return saved && saved.position > 0.2 + 1e-6 ? saved : undefined;
    }, 5_000);
    assert.equal(bar.thickness, 6);
    assert.ok(Math.abs(bar.position - letGo) < 1 / length, `saved at ${bar.position}, the pointer let go at ${letGo}`);
  });
}
