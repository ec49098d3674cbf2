// Starting and driving the test build of the application through WebKitWebDriver.
// The harness (e2e/run.sh) provides PURLWICK_WEBDRIVER_URL and PURLWICK_E2E_BIN.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Builder } from 'selenium-webdriver';
import { geometry, processAlive, sleep, tool, toolBuffer, waitFor, windowPid, windowsNamed } from './x11.mjs';

const CALL_TIMEOUT_MS = 20_000;
export const TITLE = 'Purlwick';
// The application's identifier: one instance holds it on the session bus.
export const APP_ID = 'app.purlwick.desktop';
// Screenshots go to PURLWICK_E2E_SHOTS, or to a fresh temporary folder.
let shots = process.env.PURLWICK_E2E_SHOTS;

// Whether a process holds `name` on the session bus that e2e/run.sh provides.
export function busNameOwned(name) {
  const reply = tool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner', `string:${name}`]);
  return /boolean true/.test(reply);
}

// Every WebDriver round trip gets a time limit: a hung session must fail the test, not CI.
export function bounded(what, promise, ms = CALL_TIMEOUT_MS) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The document is complete, the bridge is there and the page has drawn into its root.
const READY = 'return document.readyState === "complete" && typeof window.__PURLWICK_IPC__ === "object" && ' +
  '!!document.getElementById("root") && document.getElementById("root").childElementCount > 0';

function pageLoaded(driver) {
  return waitFor('the page to load', () => bounded('ready probe', driver.executeScript(READY)), 30_000);
}

export class App {
  constructor(driver, wid, pid) {
    this.driver = driver;
    this.wid = wid;
    this.pid = pid;
  }

  static async start() {
    const server = process.env.PURLWICK_WEBDRIVER_URL;
    const binary = process.env.PURLWICK_E2E_BIN;
    if (!server || !binary) throw new Error('run the real-window tests through e2e/run.sh');
    await waitFor('no application window left from an earlier test', () => windowsNamed(TITLE).length === 0, 10_000);
    // An earlier instance still ending would take this start as its own second one.
    await waitFor('no earlier instance of the application', () => !busNameOwned(APP_ID), 10_000);
    const caps = { browserName: TITLE, 'webkitgtk:browserOptions': { binary, args: [] } };
    const driver = await bounded('session start', new Builder().usingServer(server).withCapabilities(caps).build(), 60_000);
    await bounded('timeouts', driver.manage().setTimeouts({ script: 15_000 }));
    // The session answers before the page is ready: wait for the document and the bridge.
    await pageLoaded(driver);
    const wid = await waitFor('the application window', () => windowsNamed(TITLE)[0], 10_000);
    const pid = windowPid(wid);
    return new App(driver, wid, pid);
  }

  // Reloads the page and waits for the new document, so that nothing the old one still shows
  // can answer the next wait.
  async reload() {
    await this.script('window.__pwkBeforeReload = true; location.reload();');
    await waitFor('the old page to go', async () =>
      (await this.script('return window.__pwkBeforeReload === undefined')) === true, 15_000);
    await pageLoaded(this.driver);
  }

  // Calls the page bridge; answers {ok: value} or {err: rejection value}.
  invoke(cmd, args) {
    return bounded(`invoke ${cmd}`, this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__PURLWICK_IPC__.invoke(arguments[0], arguments[1])
         .then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err }));`, cmd, args));
  }

  script(source, ...args) {
    return bounded('script', this.driver.executeScript(source, ...args));
  }

  asyncScript(source, ...args) {
    return bounded('async script', this.driver.executeAsyncScript(source, ...args));
  }

  // Two animation frames, so what the X server shows is the current state of the page.
  settle() {
    return this.asyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  }

  // The window as the X server shows it, saved as <name>.png; the path is logged.
  async screenshot(name) {
    // Past the kit's 150 ms colour transitions.
    await sleep(400);
    await this.settle();
    const { x, y, width, height } = geometry(this.wid);
    const png = toolBuffer('import', ['-silent', '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, 'png:-']);
    shots ??= mkdtempSync(join(tmpdir(), 'purlwick-shots-'));
    const file = join(shots, `${name}.png`);
    writeFileSync(file, png);
    console.log(`screenshot: ${file}`);
    return file;
  }

  async waitExit(ms = 10_000) {
    await waitFor('the application to exit', () => !processAlive(this.pid), ms);
  }

  // Ends the session; the application may already have closed its window.
  async quit() {
    try {
      await bounded('session end', this.driver.quit(), 15_000);
    } catch {
      // the window was closed by the test itself
    }
    if (processAlive(this.pid)) {
      await sleep(500);
      if (processAlive(this.pid)) process.kill(this.pid, 'SIGTERM');
    }
  }
}
