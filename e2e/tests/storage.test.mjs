// Local storage lives in the per-user data folder and survives a restart; closing the window
// lets the page flush first.
import assert from 'node:assert/strict';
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
    assert.deepEqual(await app.invoke('shell:window|close', {}), { ok: null });
    await app.waitExit(10_000);
  } finally {
    await app.quit();
  }

  app = await App.start();
  try {
    assert.equal(await app.script("return localStorage.getItem('e2e:token')"), token);
    assert.equal(await app.script("return localStorage.getItem('e2e:flushed')"), token);
  } finally {
    await app.quit();
  }
});
