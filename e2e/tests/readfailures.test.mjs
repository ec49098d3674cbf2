// A journey out of files that can't be read: a timer file another program garbled, started over
// once the knitter confirms, and a note another editor saved in Latin-1, read again on "Try
// again" once it is saved as UTF-8.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App } from '../lib/app.mjs';
import { button, chooseWorkspace, openTab, pageText, shown, shownText, waitText } from '../lib/page.mjs';
import { sleep, waitFor } from '../lib/x11.mjs';

const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
let app;

after(async () => {
  if (app) await app.quit();
});

test('a timer that cannot be read starts over once confirmed, and a note fixed on disk opens on "Try again"', async () => {
  const ws = mkdtempSync(join(scratch, 'purlwick-e2e-readfailures-'));
  app = await App.start();
  await chooseWorkspace(app, ws);
  await waitText(app, 'No projects yet');
  const cowl = (await app.invoke('create_project', { title: 'Cowl' })).ok;
  await app.invoke('update_project', { project: { ...cowl, timer_enabled: true } });
  const dir = join(ws, 'projects', cowl.id);
  const timerFile = join(dir, 'timer.json');
  writeFileSync(timerFile, Buffer.from('{"version":1,"total_seconds":7200,"active_session_started_at":null,"sessions":[],"by":"Ren\xe9"}', 'latin1'));
  writeFileSync(join(dir, 'notes', 'n1.meta.json'),
    '{"version":1,"id":"n1","title":"Yarn","created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"}');
  writeFileSync(join(dir, 'notes', 'n1.md'), Buffer.from('Café yarn, 20 sts', 'latin1'));
  await app.reload();
  await (await shown(app, By.xpath("//button[.//*[normalize-space()='Cowl']]"), 'the card of Cowl')).click();

  await waitText(app, "The timer can't be read");
  await (await button(app, 'Start over')).click();
  const confirm = await shown(app, By.xpath("//*[@role='alertdialog']//button[normalize-space()='Start over']"), 'the confirmation');
  assert.match(await pageText(app), /will be replaced by a new timer at 00:00/);
  await sleep(600); // past the confirmation's guard against a double-click
  await confirm.click();
  await waitFor('the timer at 00:00', async () => (await shownText(app, By.css('[role="timer"]'))) === '00:00');
  assert.equal((await pageText(app)).includes("The timer can't be read"), false);
  const timer = JSON.parse(readFileSync(timerFile, 'utf8'));
  assert.equal(timer.total_seconds, 0);
  assert.equal(timer.active_session_started_at, null);

  await openTab(app, 'Notes');
  await (await shown(app, By.xpath("//*[normalize-space()='Yarn']"), 'the note in the list')).click();
  await waitText(app, "This note can't be opened");
  writeFileSync(join(dir, 'notes', 'n1.md'), 'Café yarn, 20 sts', 'utf8');
  await (await button(app, 'Try again')).click();
  await waitFor('the note in the editor', async () => (await shownText(app, By.css('.cm-content'))) === 'Café yarn, 20 sts');
  assert.equal((await pageText(app)).includes("This note can't be opened"), false);
  assert.equal((await pageText(app)).includes('Not saved'), false);
});
