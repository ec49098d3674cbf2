// The Pattern tab at the window's minimum size, for a project with two sub-counters: the page
// keeps at least half of the window's height, a third with the draw tools open, and the main
// counter's −, number and + stay on screen and usable.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { button, chooseWorkspace, projectWithTwoPagePdf, shownPageBox, waitText } from '../lib/page.mjs';
import { geometry, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

// The part of the shown page viewer that is on screen and not clipped, and each main counter
// control with what keeps it from being seen whole and pressed.
const MEASURE = `
  const visible = (element) => {
    let r = element.getBoundingClientRect();
    let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let up = element.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const b = up.getBoundingClientRect();
      box = { left: Math.max(box.left, b.left), top: Math.max(box.top, b.top), right: Math.min(box.right, b.right), bottom: Math.min(box.bottom, b.bottom) };
    }
    box = { left: Math.max(box.left, 0), top: Math.max(box.top, 0), right: Math.min(box.right, innerWidth), bottom: Math.min(box.bottom, innerHeight) };
    return { width: Math.max(0, box.right - box.left), height: Math.max(0, box.bottom - box.top), whole: box.right - box.left >= r.width - 0.5 && box.bottom - box.top >= r.height - 0.5, box };
  };
  const reachable = (element, box) => {
    const hit = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    return hit !== null && (hit === element || element.contains(hit));
  };
  const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
  const viewer = image ? image.closest('.overflow-auto') : null;
  const page = viewer ? visible(viewer) : { width: 0, height: 0, box: null };
  const decrement = [...document.querySelectorAll('button[aria-label="Decrement"]')].find((b) => b.offsetWidth > 0);
  const increment = decrement.parentElement.querySelector('button[aria-label="Increment"]');
  const number = decrement.nextElementSibling.firstElementChild;
  const counter = Object.fromEntries([['−', decrement], ['number', number], ['+', increment]].map(([name, element]) => {
    const seen = visible(element);
    return [name, { whole: seen.whole, reachable: seen.whole && reachable(element, seen.box), text: element.textContent }];
  }));
  return {
    window: [innerWidth, innerHeight],
    page: { width: Math.round(page.width), height: Math.round(page.height), shown: page.box !== null && page.height > 0 && reachable(viewer, page.box) },
    counter,
  };`;

function checkCounter(measured) {
  for (const [name, seen] of Object.entries(measured.counter)) {
    assert.ok(seen.whole && seen.reachable, `the main counter's ${name} is not whole and usable: ${JSON.stringify(measured)}`);
  }
}

async function resize(width, height, { page = true } = {}) {
  xdotool('windowsize', app.wid, width, height);
  await waitFor(`the window at ${width} × ${height}`, () => {
    const g = geometry(app.wid);
    return g.width === width && g.height === height;
  }, 5_000);
  if (page) await waitFor('the page fitted', () => shownPageBox(app), 20_000);
  await app.settle();
}

// Measures the shown Pattern tab and checks the page's share of the window and the counter.
async function measure(share, what) {
  const measured = await app.script(MEASURE);
  console.log(what, JSON.stringify(measured));
  const [width, height] = measured.window;
  assert.ok(measured.page.shown, `${what}: ${JSON.stringify(measured)}`);
  assert.ok(measured.page.height >= height * share - 0.5, `${what}: the page gets ${measured.page.height} px of ${height}`);
  assert.equal(measured.page.width, width, what);
  checkCounter(measured);
  return measured;
}

test('from 400 × 600 up the Pattern tab gives the page half the height, a third with the draw tools', async () => {
  app = await App.start();
  const ws = mkdtempSync(join(scratch, 'purlwick-e2e-smallwindow-'));
  await chooseWorkspace(app, ws);
  const { project } = await projectWithTwoPagePdf(app, scratch, 'Small Window');
  for (const label of ['Cable Repeat', 'Decreases']) {
    assert.ok('ok' in (await app.invoke('add_subcounter', { projectId: project.id, label })));
  }

  await resize(400, 600, { page: false });
  await app.reload();
  await waitFor('the first page', () => shownPageBox(app), 20_000);
  await waitText(app, '1 / 2');
  await waitText(app, 'Decreases');
  await app.screenshot('pattern-400x600');

  const sizes = [[400, 600], [460, 760], [400, 800], [600, 960]];
  for (const [width, height] of sizes) {
    await resize(width, height);
    await measure(1 / 2, `${width} × ${height}`);
  }

  await (await button(app, 'Show annotations')).click();
  await (await button(app, 'Draw')).click();
  for (const [width, height] of [...sizes].reverse()) {
    await resize(width, height);
    await measure(1 / 3, `${width} × ${height} with the draw tools`);
  }
  await app.screenshot('pattern-tools-400x600');

  // The counter still counts from there.
  await (await button(app, 'Increment')).click();
  await waitFor('the row stepped', async () => (await app.script(MEASURE)).counter.number.text === '1', 5_000);

  await resize(1200, 800);
});
