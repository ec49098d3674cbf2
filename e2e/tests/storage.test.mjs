// Local storage lives in the per-user data folder and survives a restart; closing the window,
// by the window manager or by the page, lets the page flush first, for about two seconds at most.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { App } from '../lib/app.mjs';
import { xdotool } from '../lib/x11.mjs';

test('local storage and the close-time flush survive a restart', async () => {
  const token = `v-${Date.now()}`;
  let app = await App.start();
  try {
    await app.script(
      `localStorage.setItem('e2e:token', arguments[0]);
       localStorage.removeItem('e2e:flushed');
       const value = arguments[0];
       // Held by an accessor so that the page's own flush cannot replace it meanwhile.
       Object.defineProperty(window, '__pwkFlush', { configurable: true, set() {},
         get: () => () => new Promise((resolve) => setTimeout(() => {
           localStorage.setItem('e2e:flushed', value);
           resolve();
         }, 300)) });`, token);
    // Closed by the window manager this time (Alt+F4 in openbox).
    xdotool('windowactivate', '--sync', app.wid);
    xdotool('key', 'alt+F4');
    await app.waitExit(10_000);
  } finally {
    await app.quit();
  }

  app = await App.start();
  try {
    assert.equal(await app.script("return localStorage.getItem('e2e:token')"), token);
    assert.equal(await app.script("return localStorage.getItem('e2e:flushed')"), token);
    assert.ok(existsSync(join(process.env.XDG_DATA_HOME, 'app.purlwick.desktop')), 'data folder named from the identifier');

    // A flush that never finishes holds the close for about two seconds, not for ever.
    const asked = Date.now();
    // The promise is kept reachable: WebKit gives up on a collected one.
    await app.script(`window.__e2eNever = new Promise(() => {});
      Object.defineProperty(window, '__pwkFlush', { configurable: true, set() {}, get: () => () => window.__e2eNever });
      window.__PURLWICK_IPC__.invoke('shell:window|close', {});`);
    await app.waitExit(10_000);
    const waited = Date.now() - asked;
    assert.ok(waited >= 1_900 && waited < 6_000, `closed after ${waited} ms`);
  } finally {
    await app.quit();
  }
});
