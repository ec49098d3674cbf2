// The window as the desktop sees it, and the page reaching the native side through the bridge.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, TITLE } from '../lib/app.mjs';
import { geometry, property, screenStats, waitFor, xdotool } from '../lib/x11.mjs';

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
