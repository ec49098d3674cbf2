// Local storage lives in the per-user data folder and survives a restart; closing the window
// lets the page flush first.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { App } from '../lib/app.mjs';

test('local storage and the close-time flush survive a restart', async () => {
  const token = `v-${Date.now()}`;
  let app = await App.start();
  try {
    await app.script(
      `localStorage.setItem('e2e:token', arguments[0]);
       localStorage.removeItem('e2e:flushed');
       window.__pwkFlush = () => new Promise((resolve) => setTimeout(() => {
         localStorage.setItem('e2e:flushed', arguments[0]);
         resolve();
       }, 300));`, token);
    await app.script("window.__PURLWICK_IPC__.invoke('shell:window|close', {});");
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
    await app.script("window.__pwkFlush = () => new Promise(() => {}); window.__PURLWICK_IPC__.invoke('shell:window|close', {});");
    const asked = Date.now();
    await app.waitExit(10_000);
    const waited = Date.now() - asked;
    assert.ok(waited >= 1_500 && waited < 6_000, `closed after ${waited} ms`);
  } finally {
    await app.quit();
  }
});
