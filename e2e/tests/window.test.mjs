// The window as the desktop sees it, and the page reaching the native side through the bridge.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, TITLE } from '../lib/app.mjs';
import { cursorName, geometry, isMaximized, property, screenStats, sleep, waitFor, xdotool } from '../lib/x11.mjs';

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.quit();
});

test('window opens at 1200x800, titled, undecorated, and keeps its minimum size', async () => {
  const g = geometry(app.wid);
  assert.equal(g.width, 1200);
  assert.equal(g.height, 800);
  assert.match(property(app.wid, '_NET_WM_NAME'), new RegExp(`"${TITLE}"`));
  // Motif hints flags=2 (decorations) with decorations=0; the window manager draws no frame.
  assert.match(property(app.wid, '_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
  assert.match(property(app.wid, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
  // The compiled-in 32x32 icon.
  assert.match(property(app.wid, '_NET_WM_ICON'), /Icon \(32 x 32\)/);

  xdotool('windowsize', app.wid, 200, 200);
  const small = await waitFor('the resize to settle', () => {
    const s = geometry(app.wid);
    return s.width !== 1200 || s.height !== 800 ? s : undefined;
  }, 5_000);
  assert.ok(small.width >= 400 && small.height >= 600, `shrunk to ${small.width}x${small.height}`);
  assert.equal(small.width, 400);
  assert.equal(small.height, 600);
  xdotool('windowsize', app.wid, 1200, 800);
  await waitFor('the size to come back', () => geometry(app.wid).width === 1200, 5_000);
});

test('the page renders', async () => {
  await app.settle();
  const { colours, mean } = screenStats(app.wid);
  // A blank window is one colour (black before the first paint, or the bare background).
  assert.ok(colours > 2, `only ${colours} colours on screen`);
  assert.ok(mean > 0.02, 'window is black');
});

test('commands and shell calls travel the bridge', async () => {
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: null });
  assert.deepEqual(await app.invoke('no_such_command', {}), { err: 'Command no_such_command not found' });
  assert.deepEqual(await app.invoke('get_counters', { projectId: 'x' }), { err: 'Workspace not configured' });
  // Asynchronous commands answer from a worker thread: argument failures and command errors alike.
  const render = await app.invoke('render_pdf_page', {});
  assert.match(render.err, /^invalid args `patternId` for command `render_pdf_page`: /);
  assert.deepEqual(await app.invoke('render_pdf_page', { patternId: 'p', page: 0, scale: 1 }), { err: 'Workspace not configured' });
  // Synchronous commands are answered in the order they were sent.
  const order = await app.asyncScript(`
    const done = arguments[arguments.length - 1];
    const seen = [];
    const calls = [];
    for (let i = 0; i < 40; i++) {
      const cmd = i % 2 ? 'get_workspace_path' : 'no_such_' + i;
      calls.push(window.__PURLWICK_IPC__.invoke(cmd, {}).finally(() => seen.push(i)));
    }
    Promise.allSettled(calls).then(() => done(seen));`);
  assert.deepEqual(order, [...Array(40).keys()]);
  assert.deepEqual(await app.invoke('shell:window|set_title', { title: 'Other' }), { err: 'shell:window|set_title not allowed' });
  assert.deepEqual(await app.invoke('shell:dialog|message', { message: 'hi' }), { err: 'shell:dialog|message not allowed' });
  // Granted, but no page code asks for it, so the shell has no such operation.
  assert.deepEqual(await app.invoke('shell:window|title', {}), { err: 'shell:window|title not allowed' });
  assert.match(property(app.wid, '_NET_WM_NAME'), new RegExp(`"${TITLE}"`));

  // The web view's zoom scales the page: 1200 px of window are 960 CSS px at 1.25.
  assert.deepEqual(await app.invoke('shell:webview|set_zoom', { value: 1.25 }), { ok: null });
  assert.equal(await app.script('return window.innerWidth'), 960);
  assert.deepEqual(await app.invoke('shell:webview|set_zoom', { value: 1 }), { ok: null });
  assert.equal(await app.script('return window.innerWidth'), 1200);
});

test('the page scheme serves the embedded files with their content types and no policy', async () => {
  const seen = await app.asyncScript(`
    const done = arguments[arguments.length - 1];
    const paths = ['/index.html',
      document.querySelector('script[type="module"][src]').getAttribute('src'),
      document.querySelector('link[rel="stylesheet"][href]').getAttribute('href'),
      '/assets/no-such-file.js'];
    Promise.all(paths.map((p) => fetch(p).then((r) => ({ path: p, status: r.status,
        type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }))))
      .then(done, (e) => done(String(e)));`);
  assert.equal(byPath(seen, '/index.html').status, 200);
  assert.match(byPath(seen, '/index.html').type, /^text\/html/);
  assert.match(seen[1].type, /^text\/javascript/);
  assert.match(seen[2].type, /^text\/css/);
  for (const r of seen.slice(0, 3)) assert.equal(r.csp, null, r.path);
  assert.equal(seen[3].status, 404);
});

function byPath(list, path) {
  return list.find((r) => r.path === path);
}

test('only the top frame bridge is answered', async () => {
  const result = await app.asyncScript(`
    const done = arguments[arguments.length - 1];
    const post = (w) => w.webkit.messageHandlers.purlwick
      .postMessage({ cmd: 'get_workspace_path', args: '{}' })
      .then((v) => ({ ok: v }), (e) => ({ err: e.message }));
    const frame = document.createElement('iframe');
    frame.src = 'purlwick://localhost/index.html';
    frame.onload = async () => {
      const w = frame.contentWindow;
      done({
        frameHasBridge: typeof w.__PURLWICK_IPC__,
        fromFrame: await post(w),
        bypassingBridge: await post(window),
      });
    };
    document.body.appendChild(frame);`);
  assert.equal(result.frameHasBridge, 'undefined');
  assert.deepEqual(result.fromFrame, { err: 'bridge call refused: not from the application page' });
  assert.deepEqual(result.bypassingBridge, { err: 'bridge call refused: not from the application page' });
});

test('navigation away from the page and new windows are refused', async () => {
  await app.script('window.location.href = "https://example.com/"; window.open("purlwick://localhost/index.html");');
  await app.settle();
  assert.equal(await app.script('return location.href'), 'purlwick://localhost/index.html');
  assert.deepEqual(await app.invoke('get_workspace_path', {}), { ok: null });
});

// Presses the primary button at screen point (x, y), moves by (dx, dy) in steps with the button
// held, and releases.
async function pointerDrag(x, y, dx, dy) {
  xdotool('mousemove', x, y);
  await sleep(150);
  xdotool('mousedown', 1);
  for (let i = 1; i <= 10; i++) {
    xdotool('mousemove', Math.round(x + (dx * i) / 10), Math.round(y + (dy * i) / 10));
    await sleep(30);
  }
  await sleep(200);
  xdotool('mouseup', 1);
}

// The page's own record of the presses it is given from now on, in window coordinates.
const recordPresses = () => app.script(`
  if (!window.__e2ePresses) {
    window.addEventListener('pointerdown', (e) => window.__e2ePresses.push([e.clientX, e.clientY]), true);
  }
  window.__e2ePresses = [];`);
const pagePresses = () => app.script('return window.__e2ePresses');

test('edges and corners show their resize cursors and resize the window; the page gets the rest, and everything while maximized', async () => {
  const IN = 2; // pixels inside the window's edge
  const start = geometry(app.wid);
  const { width: w, height: h } = start;
  const mid = (n) => Math.round(n / 2);
  const spots = [
    [IN, IN, 'nw-resize'], [mid(w), IN, 'n-resize'], [w - 1 - IN, IN, 'ne-resize'],
    [IN, mid(h), 'w-resize'], [w - 1 - IN, mid(h), 'e-resize'],
    [IN, h - 1 - IN, 'sw-resize'], [mid(w), h - 1 - IN, 's-resize'], [w - 1 - IN, h - 1 - IN, 'se-resize'],
    // Along an edge, the corner's resize reaches a little way.
    [12, IN, 'nw-resize'], [w - 1 - IN, h - 13, 'se-resize'],
  ];
  for (const [x, y, cursor] of spots) {
    xdotool('mousemove', start.x + x, start.y + y);
    await waitFor(`the ${cursor} cursor at ${x},${y}`, () => cursorName() === cursor, 3_000);
  }
  xdotool('mousemove', start.x + 12, start.y + mid(h));
  await waitFor('the page\'s own cursor inside the border', () => !/resize/.test(cursorName()), 3_000);

  // The bottom-right corner: the size follows the pointer, the position stays.
  await pointerDrag(start.x + w - 1 - IN, start.y + h - 1 - IN, 120, 90);
  const grown = await waitFor('the corner resize', () => {
    const g = geometry(app.wid);
    return g.width !== w ? g : undefined;
  }, 5_000);
  assert.deepEqual(grown, { x: start.x, y: start.y, width: w + 120, height: h + 90 });

  // The left edge: the left side follows the pointer, the right side stays.
  await pointerDrag(grown.x + IN, grown.y + mid(grown.height), 100, 0);
  const narrowed = await waitFor('the left edge resize', () => {
    const g = geometry(app.wid);
    return g.x !== grown.x ? g : undefined;
  }, 5_000);
  assert.deepEqual(narrowed, { x: grown.x + 100, y: grown.y, width: grown.width - 100, height: grown.height });

  // A press on the border is the border's; just inside it, the page's.
  await recordPresses();
  for (const x of [IN, 8]) {
    xdotool('mousemove', narrowed.x + x, narrowed.y + 400);
    await sleep(150);
    xdotool('click', 1);
  }
  await waitFor('the page to see the press inside the border', async () => (await pagePresses()).length > 0, 3_000);
  assert.deepEqual(await pagePresses(), [[8, 400]]);
  assert.deepEqual(geometry(app.wid), narrowed);

  // Maximized there is no border: the corner is the page's and does not resize.
  await app.script(`document.querySelector('button[aria-label="Maximize"], button[title="Maximize"]').click()`);
  await waitFor('maximized', () => isMaximized(app.wid), 5_000);
  await sleep(300);
  const full = geometry(app.wid);
  await recordPresses();
  xdotool('mousemove', full.x + full.width - 1 - IN, full.y + full.height - 1 - IN);
  await waitFor('the page\'s own cursor in the corner', () => !/resize/.test(cursorName()), 3_000);
  await pointerDrag(full.x + full.width - 1 - IN, full.y + full.height - 1 - IN, -150, -100);
  await sleep(500);
  assert.deepEqual(geometry(app.wid), full);
  assert.ok(isMaximized(app.wid));
  assert.deepEqual(await pagePresses(), [[full.width - 1 - IN, full.height - 1 - IN]]);

  await app.script(`document.querySelector('button[aria-label="Maximize"], button[title="Maximize"]').click()`);
  await waitFor('restored', () => !isMaximized(app.wid), 5_000);
  xdotool('windowsize', app.wid, start.width, start.height);
  xdotool('windowmove', app.wid, start.x, start.y);
  xdotool('mousemove', start.x + mid(w), start.y + mid(h));
});
