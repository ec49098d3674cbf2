// The product executable never lets WebKitWebDriver drive it; only the test build does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Builder } from 'selenium-webdriver';
import { bounded, TITLE } from '../lib/app.mjs';
import { waitFor, windowsNamed } from '../lib/x11.mjs';

test('the product build refuses an automation session', async () => {
  const caps = { browserName: TITLE, 'webkitgtk:browserOptions': { binary: process.env.PURLWICK_PRODUCT_BIN, args: [] } };
  await assert.rejects(
    bounded('session start', new Builder().usingServer(process.env.PURLWICK_WEBDRIVER_URL).withCapabilities(caps).build(), 60_000),
    { name: 'SessionNotCreatedError' });
  await waitFor('no window left behind', () => windowsNamed(TITLE).length === 0, 10_000);
});
