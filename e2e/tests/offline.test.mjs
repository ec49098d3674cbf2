// The page stays offline: whatever in it points at an outside address (an image, a style sheet,
// a script, a request, a socket), nothing leaves the application. A local HTTP server stands in
// for the outside and must see no connection at all.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { App } from '../lib/app.mjs';
import { sleep } from '../lib/x11.mjs';

let app;
let server;
const seen = [];

before(async () => {
  server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end('body { background: red; }');
  });
  // Every connection counts, whether or not it becomes an HTTP request.
  server.on('connection', (socket) => seen.push(socket.remoteAddress));
  server.on('upgrade', (_req, socket) => socket.destroy());
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  app = await App.start();
});
after(async () => {
  await app?.quit();
  server?.close();
});

test('loads from outside addresses are blocked, the page\'s own and data: and blob: ones are not', async () => {
  const base = `http://127.0.0.1:${server.address().port}`;
  // The server answers when asked from outside the application.
  assert.equal((await fetch(`${base}/probe`)).status, 200);
  assert.equal(seen.length, 1);
  seen.length = 0;

  const outcomes = await app.asyncScript(`
    const [base, done] = arguments;
    const settle = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r('no answer'), 5000))]);
    const element = (tag, attrs) => new Promise((resolve) => {
      const e = document.createElement(tag);
      e.onload = () => resolve('loaded');
      e.onerror = () => resolve('blocked');
      Object.assign(e, attrs);
      document.body.appendChild(e);
    });
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>';
    const blobUrl = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
    const cases = {
      image: () => element('img', { src: base + '/picture.png' }),
      styleSheet: () => element('link', { rel: 'stylesheet', href: base + '/style.css' }),
      script: () => element('script', { src: base + '/script.js' }),
      fetch: () => fetch(base + '/data.json').then(() => 'loaded', () => 'blocked'),
      request: () => new Promise((resolve) => {
        const x = new XMLHttpRequest();
        x.onload = () => resolve('loaded');
        x.onerror = () => resolve('blocked');
        x.open('GET', base + '/request');
        x.send();
      }),
      socket: () => new Promise((resolve) => {
        const s = new WebSocket(base.replace('http', 'ws') + '/socket');
        s.onopen = () => resolve('loaded');
        s.onerror = () => resolve('blocked');
      }),
      styleUrl: () => {
        const d = document.createElement('div');
        d.style.backgroundImage = 'url(' + base + '/background.png)';
        d.style.width = d.style.height = '4px';
        document.body.appendChild(d);
        return new Promise((r) => setTimeout(() => r('drawn'), 1000));
      },
      ownPage: () => fetch('/index.html').then((r) => (r.ok ? 'loaded' : 'failed'), () => 'blocked'),
      dataImage: () => element('img', { src: 'data:image/svg+xml,' + encodeURIComponent(svg) }),
      blobImage: () => element('img', { src: blobUrl }),
    };
    const out = {};
    for (const [name, run] of Object.entries(cases)) out[name] = await settle(run());
    done(out);`, base);

  assert.deepEqual(outcomes, {
    image: 'blocked',
    styleSheet: 'blocked',
    script: 'blocked',
    fetch: 'blocked',
    request: 'blocked',
    socket: 'blocked',
    styleUrl: 'drawn',
    ownPage: 'loaded',
    dataImage: 'loaded',
    blobImage: 'loaded',
  });
  // A late request would still arrive: give it a moment.
  await sleep(500);
  assert.deepEqual(seen, []);
});
