// The real-window benchmarks, run by scripts/bench-window.sh inside the session of e2e/lib/session.sh.
// Each measure stands beside a floor measured in the same run; the figures go to
// PURLWICK_BENCH_OUT as JSON for scripts/bench.sh's table.
//   start-up: exec to the first frame showing the workspace chooser (build/purlwick), against a
//     bare GTK + WebKitGTK window loading one tiny page from a custom scheme;
//   click to screen: a real pointer click on the main counter's "+" to the first animation frame
//     after the new number is in the document, against a button that only changes a number;
//   page step: "Next ›"/"‹ Prev" in a 100-page PDF whose pages are cached, against swapping two
//     decoded images;
//   big pattern: paging through 50 pages of a 300-page PDF, render time per page against Poppler
//     + JPEG alone, and the resident memory of the application and its web processes.
//   closing: Alt+F4 to the end of the process with a line typed into a note just before (the
//     page's closing flush sends it and waits for the answer), against the bare window.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { App, TITLE } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { patternPdf } from '../lib/pdf.mjs';
import { By, Key } from 'selenium-webdriver';
import { button, openTab, shown, waitText } from '../lib/page.mjs';
import { geometry, processAlive, sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

const tools = process.env.PURLWICK_BENCH_TOOLS;
const output = process.env.PURLWICK_BENCH_OUT;
const scratch = process.env.PURLWICK_E2E_TMP;
const product = process.env.PURLWICK_PRODUCT_BIN;
const STARTUP_RUNS = Number(process.env.BENCH_STARTUP_RUNS ?? 10);
const CLICKS = Number(process.env.BENCH_CLICKS ?? 200);
const CLOSE_RUNS = Number(process.env.BENCH_CLOSE_RUNS ?? 10);
const BARE_TITLE = 'Bare window';
const results = {};

function log(...args) {
  console.log('window bench:', ...args);
}

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.max(0, Math.ceil(q * s.length) - 1))];
  return { n: s.length, median: at(0.5), p25: at(0.25), p75: at(0.75), p95: at(0.95), min: s[0], max: s[s.length - 1] };
}

// ---------------------------------------------------------------- resident memory of a process tree

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

function kbField(pid, file, key) {
  try {
    const line = readFileSync(`/proc/${pid}/${file}`, 'utf8').split('\n').find((l) => l.startsWith(key));
    return line ? Number(line.slice(key.length).trim().split(/\s+/)[0]) : 0;
  } catch {
    return 0;
  }
}

// `root` and every process below it (the web and network processes).
function familyOf(root) {
  const pids = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);
  const parents = new Map(pids.map((p) => [p, parentOf(p)]));
  const family = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!family.has(pid) && family.has(ppid)) {
        family.add(pid);
        grew = true;
      }
    }
  }
  return family;
}

// RSS and PSS in MB of `root` and every process below it.
function treeMemory(root) {
  const family = familyOf(root);
  let rss = 0;
  let pss = 0;
  const byProcess = {};
  for (const pid of family) {
    const kb = kbField(pid, 'status', 'VmRSS:');
    rss += kb;
    pss += kbField(pid, 'smaps_rollup', 'Pss:');
    let name = String(pid);
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      // gone meanwhile
    }
    byProcess[name] = (byProcess[name] ?? 0) + kb / 1024;
  }
  return { rss_mb: rss / 1024, pss_mb: pss / 1024, processes: family.size, by_process: byProcess };
}

// ---------------------------------------------------------------- start-up

function probeStart(name, program, args, dir) {
  const env = { ...process.env };
  for (const [key, sub] of [['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache'],
    ['XDG_CONFIG_HOME', 'config'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[key] = join(dir, sub);
    mkdirSync(env[key], { recursive: true });
  }
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  const run = spawnSync(join(tools, 'frame_probe'), [name, '1500', '30000', '--', program, ...args],
    { env: { ...env, FRAME_PROBE_SHOT: process.env.FRAME_PROBE_SHOT ? `${process.env.FRAME_PROBE_SHOT}-${name.replace(/ /g, '-')}.ppm` : '' }, encoding: 'utf8', timeout: 60_000 });
  const line = (run.stdout ?? '').trim().split('\n').pop();
  const answer = line ? JSON.parse(line) : null;
  if (!answer || !answer.ok) throw new Error(`start-up of ${program} not measured: ${run.stderr} ${line}`);
  return answer;
}

async function startup() {
  const app = [];
  const bare = [];
  for (let i = 0; i < STARTUP_RUNS; i++) {
    // Alternate which one goes first, so a slow spell of the machine hits both.
    const order = i % 2 ? ['bare', 'app'] : ['app', 'bare'];
    for (const which of order) {
      const dir = mkdtempSync(join(scratch, `startup-${which}-`));
      if (which === 'app') app.push(probeStart(TITLE, product, [], dir));
      else bare.push(probeStart(BARE_TITLE, join(tools, 'bare_window'), [BARE_TITLE], dir));
    }
    log(`start-up run ${i + 1}: app ${app.at(-1).first_frame_ms.toFixed(0)} ms, bare ${bare.at(-1).first_frame_ms.toFixed(0)} ms`);
  }
  const summary = (runs) => ({
    first_frame_ms: stats(runs.map((r) => r.first_frame_ms)),
    rss_mb: stats(runs.map((r) => r.rss_kb / 1024)),
    pss_mb: stats(runs.map((r) => r.pss_kb / 1024)),
    processes: runs[0].processes,
  });
  results.startup = { app: summary(app), bare: summary(bare) };
}

// ---------------------------------------------------------------- clicks in the real window

class Clicker {
  constructor() {
    this.proc = spawn(join(tools, 'clicker'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = createInterface({ input: this.proc.stdout })[Symbol.asyncIterator]();
  }

  async send(what, x, y) {
    this.proc.stdin.write(`${what} ${Math.round(x)} ${Math.round(y)}\n`);
    const { value, done } = await this.lines.next();
    if (done) throw new Error('the clicker stopped');
    return Number(value);
  }

  close() {
    this.proc.stdin.end();
  }
}

// In the page: a watcher that, once the watched value changes (and, for an image, once the new
// image is decoded), records the wall-clock time of the next animation frame.
const WATCHER = `
  const bench = window.__bench = { watch: null, results: [], clicked: null };
  const wall = () => performance.timeOrigin + performance.now();
  // When the page saw the click: what is before it is the way from the X server into the page.
  document.addEventListener('click', () => { bench.clicked = wall(); }, true);
  const shown = (e) => e && e.getClientRects().length > 0;
  bench.kinds = {
    // The number found when the click is armed is read again without a layout, since the floor's
    // check forces none either; only a number that left the document is looked for again.
    counter: (known) => {
      let span = known && known.isConnected ? known : null;
      if (!span) {
        const plus = [...document.querySelectorAll('button[aria-label="Increment"]')].find(shown);
        span = plus && plus.parentElement.querySelector('span');
      }
      return span ? { value: span.textContent, element: span } : null;
    },
    'floor-counter': () => ({ value: document.getElementById('bench-floor-number').textContent }),
    page: () => {
      const image = [...document.querySelectorAll('img')].find((i) => shown(i) && i.id !== 'bench-floor-image');
      return image ? { value: image.src, image } : null;
    },
    'floor-page': () => {
      const image = document.getElementById('bench-floor-image');
      return { value: image.src, image };
    },
  };
  bench.arm = (kind) => {
    const now = bench.kinds[kind]();
    bench.watch = { kind, before: now ? now.value : null, element: now ? now.element : null };
    bench.clicked = null;
  };
  new MutationObserver(() => {
    const watch = bench.watch;
    if (!watch) return;
    const now = bench.kinds[watch.kind](watch.element);
    if (!now || now.value === watch.before) return;
    bench.watch = null;
    const dom = wall();
    const clicked = bench.clicked;
    const frame = () => requestAnimationFrame(() => {
      const seen = { kind: watch.kind, clicked, dom, frame: wall() };
      bench.results.push(seen);
      if (bench.waiter) bench.waiter(seen);
      bench.waiter = null;
    });
    if (now.image) now.image.decode().then(frame, frame);
    else frame();
  }).observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
`;

// The floors' controls: a button that only changes a number, and one that swaps two decoded images.
const FLOORS = `
  const [first, second] = arguments;
  const done = arguments[arguments.length - 1];
  const box = document.createElement('div');
  box.id = 'bench-floor';
  box.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:99999;display:flex;gap:8px;align-items:center;background:#fff;padding:4px';
  box.innerHTML = '<button id="bench-floor-plus" style="width:64px;height:48px">+</button>' +
    '<span id="bench-floor-number" style="font-size:32px">0</span>' +
    '<button id="bench-floor-swap" style="width:64px;height:48px">swap</button>' +
    '<img id="bench-floor-image" style="height:120px">';
  document.body.appendChild(box);
  const number = document.getElementById('bench-floor-number');
  document.getElementById('bench-floor-plus').onclick = () => { number.textContent = String(Number(number.textContent) + 1); };
  const image = document.getElementById('bench-floor-image');
  const decoded = [first, second].map((src) => { const i = new Image(); i.src = src; return i; });
  let which = 0;
  document.getElementById('bench-floor-swap').onclick = () => { which = 1 - which; image.src = decoded[which].src; };
  image.src = decoded[0].src;
  Promise.all([...decoded.map((i) => i.decode()), image.decode()]).then(() => done(true), (e) => done(String(e)));
`;

class Window {
  constructor(app) {
    this.app = app;
    this.clicker = new Clicker();
  }

  // The centre of the displayed element matched by `selector` (optionally by its text), in root coordinates.
  async centre(selector, text) {
    const r = await this.app.script(`
      const [selector, text] = arguments;
      const e = [...document.querySelectorAll(selector)].find((e) => e.getClientRects().length > 0 &&
        (text === null || e.textContent.trim() === text));
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, disabled: !!e.disabled };`, selector, text ?? null);
    if (!r) throw new Error(`nothing shown for ${selector} ${text ?? ''}`);
    const g = geometry(this.app.wid);
    return { x: g.x + r.x, y: g.y + r.y, disabled: r.disabled };
  }

  // One real click at `at`, measured from the press to the frame after `kind`'s change.
  async measure(kind, at) {
    await this.app.script('window.__bench.results.length = 0; window.__bench.arm(arguments[0]);', kind);
    await this.clicker.send('move', at.x, at.y);
    await sleep(20);
    const pressed = await this.clicker.send('click', at.x, at.y);
    // One waiting call rather than polling, so the page is left alone while it answers the click.
    const seen = await this.app.asyncScript(`
      const done = arguments[arguments.length - 1];
      const bench = window.__bench;
      if (bench.results.length) done(bench.results[0]);
      else bench.waiter = done;`);
    return { click_to_frame: seen.frame - pressed, click_to_page: seen.clicked - pressed, page_to_dom: seen.dom - seen.clicked };
  }
}

async function openWorkspace(app) {
  const ws = mkdtempSync(join(scratch, 'bench-ws-'));
  const choose = await waitFor('the workspace chooser', () => app.script(`
    const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Choose Workspace Folder');
    if (b) b.click();
    return !!b;`), 20_000);
  if (!choose) throw new Error('no workspace chooser');
  await answerDialog(await waitDialog('folder'), app.wid, ws, { folder: true });
  await waitFor('the chosen workspace', async () => (await app.invoke('get_workspace_path', {})).ok === ws, 15_000);
  return ws;
}

// Imports the PDF at `file` through the native open dialog, as a knitter does.
async function importPattern(app, title, file) {
  const answer = app.invoke('import_pattern', { title });
  await answerDialog(await waitDialog('open'), app.wid, file);
  const meta = await answer;
  if (!meta.ok) throw new Error(`import_pattern: ${JSON.stringify(meta)}`);
  return meta.ok;
}

// Shows the project with only `pattern` attached, and opens it from the list: the viewer on its first page.
async function showPattern(app, project, pattern) {
  const current = (await app.invoke('get_project', { projectId: project.id })).ok;
  await app.invoke('update_project', { project: { ...current, pattern_ids: [pattern.id], last_open_pattern_id: null, last_open_page: null } });
  await app.script('location.reload()');
  await waitFor(`${pattern.title} in the list`, () => app.script(`
    const item = [...document.querySelectorAll('button')].find((b) => b.getClientRects().length > 0 && b.textContent.trim() === arguments[0]);
    if (item) item.click();
    return !!item;`, pattern.title), 20_000);
  await waitFor('the first page', () => app.script(`
    const text = document.body.innerText;
    const image = [...document.querySelectorAll('img')].find((i) => i.getClientRects().length > 0);
    return !!image && image.complete && image.naturalWidth > 0 && /\\b1 \\/ \\d+/.test(text);`), 30_000)
    .catch(async (e) => { if (process.env.BENCH_DEBUG_SHOT) writeFileSync(process.env.BENCH_DEBUG_SHOT, Buffer.from(await app.driver.takeScreenshot(), 'base64')); throw new Error(`${e.message}; the page shows: ${await app.script('return document.body.innerText')}`); });
  await app.script(WATCHER);
}

function pageLabel(app) {
  return app.script('const m = document.body.innerText.match(/(\\d+) \\/ (\\d+)/); return m ? Number(m[1]) : null;');
}

// Calls straight from the page, one after the other: the bridge and the command without a click.
function roundTrips(app, cmd, args, count) {
  return app.asyncScript(`
    const [cmd, args, count] = arguments;
    const done = arguments[arguments.length - 1];
    (async () => {
      const times = [];
      for (let i = 0; i < count; i++) {
        const start = performance.now();
        await window.__PURLWICK_IPC__.invoke(cmd, args);
        times.push(performance.now() - start);
      }
      return times;
    })().then(done, (e) => done(String(e)));`, cmd, args, count);
}

async function clicks() {
  const app = await App.start();
  const win = new Window(app);
  try {
    await openWorkspace(app);
    const project = (await app.invoke('create_project', { title: 'Bench' })).ok;
    await app.invoke('update_workspace_settings', { settings: { theme: 'latte', last_open_project_id: project.id, portrait_counters_bottom: false } });
    const hundredPdf = join(scratch, 'hundred.pdf');
    writeFileSync(hundredPdf, patternPdf(100));
    const hundred = await importPattern(app, 'Hundred', hundredPdf);
    await showPattern(app, project, hundred);

    // Two rendered pages of the same size for the image-swap floor.
    const pages = [];
    for (const page of [0, 1]) pages.push((await app.invoke('render_pdf_page', { patternId: hundred.id, page, scale: 1 })).ok);
    const floors = await app.asyncScript(FLOORS, pages[0], pages[1]);
    if (floors !== true) throw new Error(`floor controls: ${floors}`);

    // Counter clicks, each beside a floor click.
    const plus = await win.centre('button[aria-label="Increment"]');
    const floorPlus = await win.centre('#bench-floor-plus');
    const counter = [];
    const counterFloor = [];
    // BENCH_PERF_OUT: a perf profile of the application's processes over the counter clicks.
    const profiler = process.env.BENCH_PERF_OUT
      ? spawn('perf', ['record', '-F', '1999', '-g', '-o', process.env.BENCH_PERF_OUT, '-p', [...familyOf(app.pid)].join(',')], { stdio: 'ignore' })
      : null;
    if (profiler) await sleep(500);
    for (let i = 0; i < CLICKS; i++) {
      counter.push(await win.measure('counter', plus));
      if (!profiler) counterFloor.push(await win.measure('floor-counter', floorPlus));
    }
    if (profiler) {
      profiler.kill('SIGINT');
      await new Promise((resolve) => profiler.on('exit', resolve));
      for (let i = 0; i < CLICKS; i++) counterFloor.push(await win.measure('floor-counter', floorPlus));
    }
    log(`counter: median ${stats(counter.map((c) => c.click_to_frame)).median.toFixed(1)} ms, floor ${stats(counterFloor.map((c) => c.click_to_frame)).median.toFixed(1)} ms`);

    // Every page once, so the steps that are measured find their pages cached. Each first visit
    // finds its page drawn already, as the viewer asks for the neighbours of the page it shows.
    const firstVisits = [];
    for (let p = 1; p < 100; p++) firstVisits.push(await win.measure('page', await win.centre('button', 'Next ›')));
    const floorSwap = await win.centre('#bench-floor-swap');
    const step = [];
    const stepFloor = [];
    // Back and forth over the cached pages, turning at either end. The buttons move a little as
    // the page number's width changes, so each click finds its button again.
    let back = true;
    for (let i = 0; i < CLICKS; i++) {
      const label = await pageLabel(app);
      if (back && label === 1) back = false;
      else if (!back && label === 100) back = true;
      step.push(await win.measure('page', await win.centre('button', back ? '‹ Prev' : 'Next ›')));
      stepFloor.push(await win.measure('floor-page', floorSwap));
    }
    log(`page step: median ${stats(step.map((c) => c.click_to_frame)).median.toFixed(1)} ms, floor ${stats(stepFloor.map((c) => c.click_to_frame)).median.toFixed(1)} ms`);
    const summary = (runs, key) => stats(runs.map((r) => r[key]));
    const trips = async (cmd, args) => {
      const times = await roundTrips(app, cmd, args, CLICKS);
      if (!Array.isArray(times)) throw new Error(`${cmd} round trips: ${times}`);
      return stats(times);
    };
    results.clicks = {
      counter: summary(counter, 'click_to_frame'),
      counter_floor: summary(counterFloor, 'click_to_frame'),
      // Where the counter's time goes: X server to the page's click event, click event to the
      // new number in the document, and the bridge round trips behind it.
      counter_click_to_page: summary(counter, 'click_to_page'),
      counter_page_to_dom: summary(counter, 'page_to_dom'),
      counter_floor_page_to_dom: summary(counterFloor, 'page_to_dom'),
      increment_main_round_trip: await trips('increment_main', { projectId: project.id, delta: 1 }),
      get_workspace_path_round_trip: await trips('get_workspace_path', {}),
      page_step: summary(step, 'click_to_frame'),
      page_step_floor: summary(stepFloor, 'click_to_frame'),
      page_uncached_100: summary(firstVisits, 'click_to_frame'),
    };
    await app.script('document.getElementById("bench-floor").remove()');

    // The big pattern: 50 pages of 300, memory after each.
    const bigPdf = join(scratch, 'big.pdf');
    writeFileSync(bigPdf, patternPdf(300));
    const big = await importPattern(app, 'Big', bigPdf);
    await showPattern(app, project, big);
    const width = await app.script(`return [...document.querySelectorAll('img')].find((i) => i.getClientRects().length > 0).naturalWidth`);
    const memory = [treeMemory(app.pid)];
    const times = [];
    for (let p = 1; p < 50; p++) {
      times.push((await win.measure('page', await win.centre('button', 'Next ›'))).click_to_frame);
      memory.push(treeMemory(app.pid));
    }
    const floor = spawnSync(join(tools, 'poppler_pages'), [bigPdf, '1', '49', String(width)], { encoding: 'utf8', timeout: 120_000 });
    if (floor.status !== 0) throw new Error(`poppler_pages: ${floor.stderr}`);
    const rss = memory.map((m) => m.rss_mb);
    const poppler = JSON.parse(floor.stdout);
    results.big_pattern = {
      page_width_px: width,
      page_ms: stats(times),
      floor_ms_per_page: poppler.ms_per_page,
      floor_open_ms: poppler.open_ms,
      rss_mb_by_process_page_1: memory[0].by_process,
      rss_mb_by_process_page_50: memory[49].by_process,
      rss_mb_first_page: rss[0],
      rss_mb_page_10: rss[9],
      rss_mb_page_50: rss[49],
      rss_mb_max: Math.max(...rss),
      pss_mb_page_50: memory[49].pss_mb,
      processes: memory[49].processes,
    };
    log(`big pattern: ${JSON.stringify(results.big_pattern)}`);
  } finally {
    win.clicker.close();
    await app.quit();
  }
}

// ---------------------------------------------------------------- closing the window

// Alt+F4 to the end of the process. The app has a project open and a line typed into a note just
// before, so its closing flush sends the note and waits for the answer; the bare window has no
// page work to wait for.
async function closeApp() {
  const app = await App.start();
  try {
    await openWorkspace(app);
    await app.invoke('create_project', { title: 'Hat' });
    await app.reload();
    await (await shown(app, By.xpath("//button[.//*[normalize-space()='Hat']]"), 'the card of Hat', 20_000)).click();
    await waitText(app, 'MAIN ROW');
    await openTab(app, 'Notes');
    await (await button(app, 'New note')).click();
    await (await shown(app, By.css('input[placeholder="Note title…"]'), 'the new-note field')).sendKeys('Swatch', Key.ENTER);
    await (await shown(app, By.css('.cm-content'), 'the note editor')).click();
    xdotool('windowactivate', '--sync', app.wid);
    xdotool('type', 'Cast on');
    const start = process.hrtime.bigint();
    xdotool('key', 'alt+F4');
    while (processAlive(app.pid)) await sleep(1);
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    await app.quit();
  }
}

async function closeBare() {
  const child = spawn(join(tools, 'bare_window'), [BARE_TITLE], { stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', () => resolve(process.hrtime.bigint())));
  const wid = await waitFor('the bare window', () => windowsNamed(BARE_TITLE)[0], 20_000);
  await sleep(1000);
  xdotool('windowactivate', '--sync', wid);
  const start = process.hrtime.bigint();
  xdotool('key', 'alt+F4');
  return Number((await exited) - start) / 1e6;
}

async function closing() {
  const app = [];
  const bare = [];
  for (let i = 0; i < CLOSE_RUNS; i++) {
    app.push(await closeApp());
    bare.push(await closeBare());
    log(`close run ${i + 1}: app ${app.at(-1).toFixed(0)} ms, bare ${bare.at(-1).toFixed(0)} ms`);
  }
  results.close = { app: stats(app), bare: stats(bare) };
}

const only = (process.env.BENCH_WINDOW ?? 'startup,clicks,close').split(',');
try {
  if (only.includes('startup')) await startup();
  if (only.includes('clicks')) await clicks();
  if (only.includes('close')) await closing();
} finally {
  writeFileSync(output, `${JSON.stringify(results, null, 2)}\n`);
  log(`figures in ${output}`);
}
