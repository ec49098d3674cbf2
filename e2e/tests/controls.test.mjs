// The window controls the page uses: maximize, the drag region (move and double press),
// minimize, and close, in one journey.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { App, TITLE } from '../lib/app.mjs';
import { geometry, isIconic, isMaximized, processAlive, sleep, waitFor, windowsNamed, xdotool } from '../lib/x11.mjs';

let app;
before(async () => {
  app = await App.start();
});
after(async () => {
  await app?.quit();
});

// The page's own title bar button when it has one, else the same shell call it makes. Like the
// title bar, nothing waits for the answer: the effect is checked on the X server.
async function press(label, shellCall) {
  await app.script(
    `const b = document.querySelector('button[aria-label="' + arguments[0] + '"], button[title="' + arguments[0] + '"]');
     if (b) b.click(); else window.__PURLWICK_IPC__.invoke(arguments[1], {});`, label, shellCall);
}

// Screen coordinates of a point inside the page's drag region (a 32 px bar is added when the
// page has none yet).
async function dragPoint() {
  const rect = await app.script(`
    let el = document.querySelector('[data-shell-drag-region]');
    if (!el) {
      el = document.createElement('div');
      el.setAttribute('data-shell-drag-region', '');
      el.style.cssText = 'position:fixed;top:0;left:0;width:600px;height:32px;z-index:99999';
      document.body.appendChild(el);
    }
    const r = el.getBoundingClientRect();
    return { x: r.left + Math.min(r.width / 2, 100), y: r.top + r.height / 2 };`);
  const g = geometry(app.wid);
  return { x: Math.round(g.x + rect.x), y: Math.round(g.y + rect.y) };
}

test('maximize toggles, the drag region moves and maximizes, minimize and close work', async () => {
  // Maximize and back.
  await press('Maximize', 'shell:window|toggle_maximize');
  await waitFor('maximized', () => isMaximized(app.wid), 5_000);
  await press('Maximize', 'shell:window|toggle_maximize');
  await waitFor('restored', () => !isMaximized(app.wid) && geometry(app.wid).width === 1200, 5_000);

  // Moving by the drag region: press, move with the button held, release.
  const before = geometry(app.wid);
  const p = await dragPoint();
  xdotool('mousemove', p.x, p.y);
  await sleep(150);
  xdotool('mousedown', 1);
  for (let i = 1; i <= 10; i++) {
    xdotool('mousemove', p.x + 12 * i, p.y + 8 * i);
    await sleep(30);
  }
  await sleep(200);
  xdotool('mouseup', 1);
  const moved = await waitFor('the window to move', () => {
    const g = geometry(app.wid);
    return g.x !== before.x || g.y !== before.y ? g : undefined;
  }, 5_000);
  assert.ok(Math.abs(moved.x - before.x - 120) <= 4, `moved by ${moved.x - before.x} horizontally`);
  assert.ok(Math.abs(moved.y - before.y - 80) <= 4, `moved by ${moved.y - before.y} vertically`);
  assert.ok(!isMaximized(app.wid));

  // A double press on the drag region maximizes.
  const q = await dragPoint();
  xdotool('mousemove', q.x, q.y);
  await sleep(150);
  xdotool('click', '--repeat', 2, '--delay', 80, 1);
  await waitFor('maximized by a double press', () => isMaximized(app.wid), 5_000);
  await press('Maximize', 'shell:window|toggle_maximize');
  await waitFor('restored again', () => !isMaximized(app.wid), 5_000);

  // Minimize, then bring it back for the close button.
  await press('Minimize', 'shell:window|minimize');
  await waitFor('minimized', () => isIconic(app.wid), 5_000);
  xdotool('windowactivate', '--sync', app.wid);
  await waitFor('shown again', () => !isIconic(app.wid), 5_000);

  await press('Close', 'shell:window|close');
  await app.waitExit(10_000);
  assert.equal(windowsNamed(TITLE).length, 0);
  assert.equal(processAlive(app.pid), false);
});
