// The Pattern tab at the window's minimum size, for a project with two sub-counters: the page
// keeps at least half of the window's height, a third with the draw tools open, and the main
// counter's −, number and + stay on screen and usable, whatever else shares the height, also
// with the box of a page whose markup can't be read. Another tab keeps half the room under four
// sub-counters, also zoomed in.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { button, chooseWorkspace, openOnReload, projectWithPdf, projectWithTwoPagePdf, shown, shownPageBox, waitText } from '../lib/page.mjs';
import { chartPdf, twoPagePdf } from '../lib/pdf.mjs';
import { geometry, waitFor, xdotool } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

// One application and workspace for every test of this file.
async function started() {
  if (app) return;
  app = await App.start();
  await chooseWorkspace(app, mkdtempSync(join(scratch, 'purlwick-e2e-smallwindow-')));
}

after(async () => {
  if (app) await app.quit();
});

// The part of an element that is on screen and not clipped, and whether a press in its middle
// reaches it.
const SEEN = `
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
  };`;

// The shown main counter's −, number and +, each with what keeps it from being seen whole and pressed.
const COUNTER = `
  const decrement = [...document.querySelectorAll('button[aria-label="Decrement"]')].find((b) => b.offsetWidth > 0);
  const increment = decrement.parentElement.querySelector('button[aria-label="Increment"]');
  const number = decrement.nextElementSibling.firstElementChild;
  const counter = Object.fromEntries([['−', decrement], ['number', number], ['+', increment]].map(([name, element]) => {
    const seen = visible(element);
    return [name, { whole: seen.whole, reachable: seen.whole && reachable(element, seen.box), text: element.textContent, box: seen.box }];
  }));`;

// The part of the shown page viewer that is on screen and not clipped, and the main counter.
const MEASURE = `${SEEN}${COUNTER}
  const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
  const viewer = image ? image.closest('.overflow-auto') : null;
  const page = viewer ? visible(viewer) : { width: 0, height: 0, box: null };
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
  await started();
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

// What the shown Pattern tab holds besides the page and the counter.
const STATE = `
  const shownOf = (selector) => [...document.querySelectorAll(selector)].filter((e) => e.offsetWidth > 0);
  return {
    counter: shownOf('button[aria-label="Increment"]').length > 0,
    timer: shownOf('[role="timer"]').length > 0,
    target: shownOf('[role="progressbar"]').length > 0,
    pages: document.body.innerText.includes('1 / 2') ? 2 : 1,
    tools: shownOf('[role="toolbar"][aria-label="Annotation tools"]').length > 0,
    bar: shownOf('[data-bar-id][aria-pressed="true"]').length > 0,
  };`;

// A press of the real pointer in the middle of a box of the page; `scale` is the window's pixels
// per page pixel (the interface zoom).
function press(box, scale = 1) {
  const g = geometry(app.wid);
  xdotool('mousemove', Math.round(g.x + scale * (box.left + box.right) / 2), Math.round(g.y + scale * (box.top + box.bottom) / 2));
  xdotool('click', 1);
}

// The main counter's + and − pressed with the real pointer, each seen to step the row.
async function stepWithPointer(what, measured) {
  let row = Number(measured.counter.number.text);
  for (const [name, delta] of [['+', 1], ['−', -1]]) {
    press(measured.counter[name].box);
    row += delta;
    const expected = String(row);
    await waitFor(`${what}: the row after ${name}`, async () => (await app.script(MEASURE)).counter.number.text === expected, 5_000);
  }
}

async function selectBar() {
  const bar = await app.script(`
    const bar = [...document.querySelectorAll('[data-bar-id]')].find((b) => b.offsetWidth > 0);
    const r = bar.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`);
  press(bar);
  await shown(app, By.css('[data-bar-id][aria-pressed="true"]'), 'the selected bar');
}

// One project per page count, each with two sub-counters and a bar on its first page.
const projects = new Map();
async function projectOf(pages) {
  if (projects.has(pages)) return projects.get(pages);
  const { project, pattern } = await projectWithPdf(app, scratch, `Small ${pages}`, pages === 1 ? chartPdf() : twoPagePdf());
  assert.equal(pattern.page_count, pages);
  for (const label of ['Cable Repeat', 'Decreases']) {
    assert.ok('ok' in (await app.invoke('add_subcounter', { projectId: project.id, label })));
  }
  await openOnReload(app, project.id);
  await app.reload();
  await waitFor('the first page', () => shownPageBox(app), 20_000);
  await (await button(app, 'Show annotations')).click();
  await (await button(app, 'Horizontal')).click();
  await waitFor('the bar saved', async () => {
    const record = (await app.invoke('get_annotations', { patternId: pattern.id, page: 0, projectId: project.id })).ok;
    return record?.navigation_bars?.length === 1;
  }, 5_000);
  projects.set(pages, project);
  return project;
}

// Within one opened project, in this order: the draw tools closed or open, a bar selected or not.
const ROWS = [
  { tools: false, bar: false },
  { tools: false, bar: true },
  { tools: true, bar: true },
  { tools: true, bar: false },
];

// Every combination of what takes height from the page and the counter at the smallest window:
// the work timer, a row target, a pattern of one page or of several (the page bar then takes two
// rows), and within each the rows above. One opening of the project per combination.
const TARGET = 120;
for (const timer of [false, true]) {
  for (const target of [false, true]) {
    for (const pages of [1, 2]) {
      const name = `timer ${timer ? 'on' : 'off'}, ${target ? 'a row target' : 'no target'}, ${pages === 1 ? 'one page' : 'two pages'}`;
      test(`at 400 × 600 the page keeps its share and the counter stays whole: ${name}`, async () => {
        await started();
        const project = await projectOf(pages);
        const record = (await app.invoke('get_project', { projectId: project.id })).ok;
        assert.ok('ok' in (await app.invoke('update_project', { project: { ...record, timer_enabled: timer } })));
        const counters = await app.invoke('update_main_counter', { projectId: project.id, label: 'Main Row', targetRows: target ? TARGET : null });
        assert.ok('ok' in counters, JSON.stringify(counters));
        await openOnReload(app, project.id);
        await resize(400, 600, { page: false });
        await app.reload();
        await waitFor('the first page', () => shownPageBox(app), 20_000);
        // The counters and the timer are laid out (seen whole or not).
        await waitFor('the counter and the timer', async () => {
          const state = await app.script(STATE);
          return state.counter && state.timer === timer && state.target === target;
        }, 10_000);
        xdotool('windowactivate', '--sync', app.wid);

        // Every row is measured; the faults of all of them are reported together.
        const faults = [];
        for (const row of ROWS) {
          const what = `${name}, the draw tools ${row.tools ? 'open' : 'closed'}, ${row.bar ? 'a bar selected' : 'no bar selected'}`;
          if (row.bar && !row.tools) await selectBar();
          if (row.tools && row.bar) {
            // The bar stays selected: the toolbar shows its controls.
            await (await button(app, 'Show annotations')).click();
            await button(app, 'Remove');
          }
          if (row.tools && !row.bar) await (await button(app, 'Draw')).click();
          await app.settle();
          assert.deepEqual(await app.script(STATE), { counter: true, timer, target, pages, tools: row.tools, bar: row.bar }, what);
          if (timer && target && pages === 2 && row.bar) await app.screenshot(`pattern-400x600-all-${row.tools ? 'tools' : 'closed'}`);
          let measured;
          try {
            measured = await measure(row.tools ? 1 / 3 : 1 / 2, what);
          } catch (e) {
            faults.push(`${what}: ${e.message}`);
            continue;
          }
          await stepWithPointer(what, measured);
        }
        assert.deepEqual(faults, []);
      });
    }
  }
}

// Each named button of the shown page bar and markup box, seen whole and reachable or not.
const CONTROLS = `${SEEN}
  const shownOf = (selector) => [...document.querySelectorAll(selector)].filter((e) => e.offsetWidth > 0);
  const named = (name) => shownOf('button').find((b) => b.getAttribute('aria-label') === name || b.textContent.trim() === name);
  return Object.fromEntries(arguments[0].map((name) => {
    const element = named(name);
    if (!element) return [name, 'not shown'];
    const seen = visible(element);
    return [name, { whole: seen.whole, reachable: seen.whole && reachable(element, seen.box) }];
  }));`;

test('at 400 × 600 the box of a page whose markup can\'t be read leaves the counter, the page bar and its own buttons whole', async () => {
  await started();
  const { project, pattern } = await projectWithPdf(app, scratch, 'Small Garbled', twoPagePdf());
  for (const label of ['Cable Repeat', 'Decreases']) {
    assert.ok('ok' in (await app.invoke('add_subcounter', { projectId: project.id, label })));
  }
  const ws = (await app.invoke('get_workspace_path', {})).ok;
  writeFileSync(join(ws, 'projects', project.id, 'annotations', `${pattern.id}-p0.json`), '{"version":1,"navigation_');
  await openOnReload(app, project.id);
  await resize(400, 600, { page: false });
  try {
    await app.reload();
    await waitFor('the first page', () => shownPageBox(app), 20_000);
    await waitText(app, "This page's markup can't be opened");
    xdotool('windowactivate', '--sync', app.wid);
    const controls = ['Try again', 'Start over', 'Show annotations', 'Hide annotations', 'Zoom out', 'Zoom in', 'Next ›'];
    const faults = [];
    for (const open of [false, true]) {
      if (open) await (await button(app, 'Show annotations')).click();
      await app.settle();
      const what = `the tools ${open ? 'open' : 'closed'}`;
      if (open) await app.screenshot('pattern-400x600-markup-box');
      const measured = await app.script(MEASURE);
      const buttons = await app.script(CONTROLS, controls);
      console.log(what, JSON.stringify({ measured, buttons }));
      try {
        checkCounter(measured);
      } catch (e) {
        faults.push(`${what}: ${e.message}`);
      }
      for (const [name, seen] of Object.entries(buttons)) {
        const expected = name !== (open ? 'Show annotations' : 'Hide annotations');
        if (expected && !(seen.whole && seen.reachable)) faults.push(`${what}: "${name}" is not whole and usable: ${JSON.stringify(seen)}`);
      }
      if (!measured.page.shown || measured.page.height < 600 / 3 - 0.5) faults.push(`${what}: the page gets too little: ${JSON.stringify(measured.page)}`);
    }
    assert.deepEqual(faults, []);
    // The counter still counts there, and "Try again" reads the page anew with the box up.
    await stepWithPointer('with the box', await app.script(MEASURE));
    await (await button(app, 'Try again')).click();
    await waitText(app, "This page's markup can't be opened");
  } finally {
    await resize(1200, 800, { page: false });
  }
});

// A tab other than Pattern, shown: the room between the title bar and the tab bar, the tab's
// share of it, its "New note" button and the main counter, each seen whole and reachable or not.
const TAB = `${SEEN}${COUNTER}
  const shownOf = (selector) => [...document.querySelectorAll(selector)].find((e) => e.offsetWidth > 0);
  const titleBar = document.querySelector('button[aria-label="Minimize"]').closest('.select-none').getBoundingClientRect();
  const tabBar = shownOf('nav').getBoundingClientRect();
  const body = shownOf('[data-testid="portrait-tab-body"]').getBoundingClientRect();
  const newNote = shownOf('button[aria-label="New note"]');
  const seen = visible(newNote);
  return {
    window: [innerWidth, innerHeight],
    room: Math.round(tabBar.top - titleBar.bottom),
    tab: Math.round(body.height),
    newNote: { whole: seen.whole, reachable: seen.whole && reachable(newNote, seen.box), box: seen.box },
    counter,
  };`;

// Four sub-counters once took all but a few pixels from the tabs, and all of them at 125 %.
for (const zoom of [1, 1.25]) {
  test(`at 400 × 600 and ${zoom * 100} % zoom, under four sub-counters, the Notes tab keeps half the room and "New note" can be pressed`, async () => {
    await started();
    const project = (await app.invoke('create_project', { title: `Four Counters ${zoom * 100}` })).ok;
    for (const label of ['Cable Repeat', 'Decreases', 'Sleeve Increases', 'Pocket']) {
      assert.ok('ok' in (await app.invoke('add_subcounter', { projectId: project.id, label })));
    }
    await openOnReload(app, project.id);
    await app.script("localStorage.setItem('pwk:zoom', arguments[0])", String(zoom));
    try {
      await resize(400, 600, { page: false });
      await app.reload();
      await waitText(app, 'Pocket');
      xdotool('windowactivate', '--sync', app.wid);
      // The real pointer: WebDriver's own clicks miss under the web view's zoom.
      const scale = geometry(app.wid).width / (await app.script('return innerWidth'));
      const notesTab = await app.script(`const tab = [...document.querySelectorAll('nav button')].find((b) => b.textContent === 'Notes');
        const r = tab.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`);
      press(notesTab, scale);
      await shown(app, By.css('button[aria-label="New note"]'), 'the Notes tab');
      await app.settle();
      const measured = await app.script(TAB);
      console.log(`${zoom * 100} %`, JSON.stringify(measured));
      await app.screenshot(`notes-400x600-${zoom * 100}`);
      assert.equal(measured.window[0], Math.round(400 / zoom));
      assert.ok(measured.tab >= measured.room / 2, `the tab gets ${measured.tab} px of ${measured.room}`);
      assert.ok(measured.newNote.whole && measured.newNote.reachable, `"New note": ${JSON.stringify(measured.newNote)}`);
      checkCounter(measured);

      press(measured.newNote.box, scale);
      await shown(app, By.css('input[placeholder="Note title…"]'), 'the new note\'s title field');
    } finally {
      await app.script("localStorage.removeItem('pwk:zoom')");
      await resize(1200, 800, { page: false });
    }
  });
}
