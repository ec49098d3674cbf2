// The application as the Debian package installs it, unpacked into a throw-away root by
// scripts/package-check.sh (PURLWICK_INSTALLED_ROOT). The product executable is started as the
// launcher entry says; the test build, placed beside it in the same root, renders a PDF page
// with the libpdfium.so of the package.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { App, TITLE } from '../lib/app.mjs';
import { answerDialog, waitDialog } from '../lib/dialogs.mjs';
import { chartPdf } from '../lib/pdf.mjs';
import { geometry, property, sleep, toolBuffer, waitFor, windowPid, windowsNamed, xdotool } from '../lib/x11.mjs';

const root = process.env.PURLWICK_INSTALLED_ROOT;
const scratch = process.env.PURLWICK_E2E_TMP ?? tmpdir();
const shots = process.env.PURLWICK_E2E_SHOTS ?? mkdtempSync(join(tmpdir(), 'purlwick-shots-'));
const APP_ID = 'app.purlwick.desktop';
let app;

after(async () => {
  if (app) await app.quit();
});

function desktopEntry() {
  const text = readFileSync(join(root, 'usr/share/applications', `${APP_ID}.desktop`), 'utf8');
  return Object.fromEntries(text.split('\n').filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
}

test('the installed executable opens its window with the launcher\'s window class and closes cleanly', { skip: !root && 'run through scripts/package-check.sh' }, async () => {
  const entry = desktopEntry();
  const exe = join(root, 'usr/bin', entry.Exec);
  assert.equal(exe, process.env.PURLWICK_PRODUCT_BIN);
  await waitFor('no application window left from an earlier test', () => windowsNamed(TITLE).length === 0, 10_000);

  const child = spawn(exe, [], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const wid = await waitFor('the installed application window', () => windowsNamed(TITLE)[0], 30_000);
    assert.equal(windowPid(wid), child.pid);
    // WM_CLASS holds the instance and the class; both are the launcher's StartupWMClass, as is
    // the program name that Wayland desktops see as the app id.
    const wmClass = property(wid, 'WM_CLASS').match(/= "([^"]*)", "([^"]*)"/);
    assert.ok(wmClass, property(wid, 'WM_CLASS'));
    assert.equal(wmClass[2], entry.StartupWMClass);
    assert.equal(wmClass[1], entry.StartupWMClass);
    assert.match(property(wid, '_NET_WM_ICON'), /Icon \(32 x 32\)/);
    const { width, height } = geometry(wid);
    assert.deepEqual([width, height], [1200, 800]);

    // The window manager's close (WM_DELETE_WINDOW) ends the program with status 0.
    await sleep(500);
    xdotool('windowactivate', '--sync', wid);
    xdotool('key', 'alt+F4');
    const end = await Promise.race([exited, sleep(15_000).then(() => null)]);
    assert.deepEqual(end, { code: 0, signal: null }, stderr);
    assert.doesNotMatch(stderr, /CRITICAL|ERROR|Segmentation/, stderr);
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
});

test('a PDF page renders with the installed library', { skip: !root && 'run through scripts/package-check.sh' }, async () => {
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
