// The application as the Debian package installs it, unpacked into a throw-away root by
// scripts/package-check.sh (PURLWICK_INSTALLED_ROOT). The product executable is started as the
// launcher entry says; the test build, placed beside it in the same root, renders a PDF page
// with the libpdfium.so of the package.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { APP_ID, App, TITLE } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { chartPdf } from '../lib/pdf.mjs';
import { activeWindow, geometry, isIconic, property, sleep, toolBuffer, waitFor, windowPid, windowsNamed, xdotool } from '../lib/x11.mjs';

const root = process.env.PURLWICK_INSTALLED_ROOT;
const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
const shots = process.env.PURLWICK_E2E_SHOTS ?? mkdtempSync(join(tmpdir(), 'purlwick-shots-'));
const installed = { skip: !root && 'run through scripts/package-check.sh' };
let app;

after(async () => {
  if (app) await app.quit();
});

function desktopEntry() {
  const text = readFileSync(join(root, 'usr/share/applications', `${APP_ID}.desktop`), 'utf8');
  return Object.fromEntries(text.split('\n').filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
}

// Starts the installed executable as the launcher entry says, with `env` over the harness's.
function launch(env = {}) {
  const exe = join(root, 'usr/bin', desktopEntry().Exec);
  assert.equal(exe, process.env.PURLWICK_PRODUCT_BIN);
  const child = spawn(exe, [], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, ...env } });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    stderr: () => stderr,
    // How the program ended, or null while it still runs after `ms`.
    end: (ms) => Promise.race([exited, sleep(ms).then(() => null)]),
    // Its window, once shown.
    window: () => waitFor('the installed application window',
      () => windowsNamed(TITLE).find((wid) => windowPid(wid) === child.pid), 30_000),
    kill: () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
}

// The window manager's close (WM_DELETE_WINDOW) ends the program with status 0.
async function closeByWindowManager(run, wid) {
  await sleep(500);
  xdotool('windowactivate', '--sync', wid);
  xdotool('key', 'alt+F4');
  assert.deepEqual(await run.end(15_000), { code: 0, signal: null }, run.stderr());
  assert.doesNotMatch(run.stderr(), /CRITICAL|ERROR|Segmentation/, run.stderr());
}

test('the installed executable opens its window with the launcher\'s window class and closes cleanly', installed, async () => {
  const entry = desktopEntry();
  await waitFor('no application window left from an earlier test', () => windowsNamed(TITLE).length === 0, 10_000);
  const run = launch();
  try {
    const wid = await run.window();
    // WM_CLASS holds the instance and the class; both are the launcher's StartupWMClass, as is
    // the program name that Wayland desktops see as the app id.
    const wmClass = property(wid, 'WM_CLASS').match(/= "([^"]*)", "([^"]*)"/);
    assert.ok(wmClass, property(wid, 'WM_CLASS'));
    assert.equal(wmClass[2], entry.StartupWMClass);
    assert.equal(wmClass[1], entry.StartupWMClass);
    assert.match(property(wid, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
    const { width, height } = geometry(wid);
    assert.deepEqual([width, height], [1200, 800]);
    await closeByWindowManager(run, wid);
  } finally {
    run.kill();
  }
});

test('a second start brings the running window to the front and ends with status 0', installed, async () => {
  await waitFor('no application window left from an earlier test', () => windowsNamed(TITLE).length === 0, 10_000);
  const first = launch();
  let second;
  try {
    const wid = await first.window();
    xdotool('windowminimize', '--sync', wid);
    await waitFor('the first window minimized', () => isIconic(wid), 5_000);

    second = launch();
    assert.deepEqual(await second.end(15_000), { code: 0, signal: null }, second.stderr());
    assert.doesNotMatch(second.stderr(), /CRITICAL|ERROR|WARNING|Segmentation/, second.stderr());
    await waitFor('the first window shown and focused', () => !isIconic(wid) && activeWindow() === Number(wid), 5_000);
    assert.deepEqual(windowsNamed(TITLE), [wid]);
    await closeByWindowManager(first, wid);
  } finally {
    first.kill();
    second?.kill();
  }
});

// A bus that lets the application connect but not take its name.
function refusingBus(dir) {
  const socket = join(dir, 'bus');
  writeFileSync(join(dir, 'bus.conf'), `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny own="${APP_ID}"/>
  </policy>
</busconfig>
`);
  const daemon = spawn('dbus-daemon', ['--nofork', '--nopidfile', `--config-file=${join(dir, 'bus.conf')}`], { stdio: 'ignore' });
  return { address: `unix:path=${socket}`, ready: () => waitFor('the refusing bus', () => existsSync(socket), 5_000), stop: () => daemon.kill() };
}

test('without a session bus, or with one that refuses the name, the application still opens its window', installed, async () => {
  const bus = refusingBus(mkdtempSync(join(scratch, 'purlwick-bus-')));
  try {
    await bus.ready();
    for (const address of ['unix:path=/nonexistent/bus', bus.address]) {
      await waitFor('no application window left from an earlier start', () => windowsNamed(TITLE).length === 0, 10_000);
      const run = launch({ DBUS_SESSION_BUS_ADDRESS: address });
      try {
        await closeByWindowManager(run, await run.window());
      } finally {
        run.kill();
      }
    }
  } finally {
    bus.stop();
  }
});

test('a PDF page renders with the installed library', installed, async () => {
  app = await App.start();
  const ws = mkdtempSync(join(scratch, 'purlwick-installed-'));
  await (await app.driver.findElement(By.xpath("//button[normalize-space()='Choose Workspace Folder']"))).click();
  await answerDialog(await waitDialog('folder'), app.wid, ws, { folder: true });
  await waitFor('the workspace', async () => (await app.invoke('get_workspace_path', {})).ok === ws, 15_000);

  const project = (await app.invoke('create_project', { title: 'Autumn Cardigan' })).ok;
  const pattern = (await app.invoke('import_pattern_data', { title: 'Cardigan Chart', filename: 'yoke-chart.pdf', data: [...chartPdf()] })).ok;
  assert.ok(pattern?.id, 'the pattern was imported');
  await app.invoke('update_project', { project: { ...project, pattern_ids: [pattern.id], last_open_pattern_id: pattern.id } });
  await app.invoke('increment_main', { projectId: project.id, delta: 12 });
  await app.invoke('update_workspace_settings', {
    settings: { theme: 'latte', last_open_project_id: project.id, portrait_counters_bottom: false },
  });
  await app.script('location.reload()');

  const shown = await waitFor('the rendered page', () => app.script(`
    const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
    return image && image.complete && image.naturalWidth > 0 ? image.src.slice(0, 23) : null;`), 30_000);
  assert.equal(shown, 'data:image/jpeg;base64,');
  // The library came from the package's folder: nothing lies beside the executable, and the
  // process maps exactly that file.
  const maps = readFileSync(`/proc/${app.pid}/maps`, 'utf8');
  const mapped = [...new Set(maps.split('\n').filter((l) => l.endsWith('libpdfium.so')).map((l) => l.slice(l.indexOf('/'))))];
  assert.deepEqual(mapped, [join(root, 'usr/lib/purlwick/libpdfium.so')]);

  // The picture the metainfo shows.
  await sleep(500);
  await app.settle();
  const { x, y, width, height } = geometry(app.wid);
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, 'main.png'), toolBuffer('import', ['-silent', '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', 'png:-']));
});
