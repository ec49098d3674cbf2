// Markup on the shown pattern page in the real window: points of the page box on screen, strokes
// drawn with the real pointer, and what the markup canvas has painted.
import { geometry, sleep, xdotool } from './x11.mjs';

// A point of the page box (as from shownPageBox), as fractions of its size, in screen pixels.
export function screenAt(app, box, fx, fy) {
  const g = geometry(app.wid);
  return { x: Math.round(g.x + box.left + box.width * fx), y: Math.round(g.y + box.top + box.height * fy) };
}

// A stroke with the real pointer from one point of the page box to another (fractions of its
// size): press, a run of moves, release.
export async function drawStroke(app, box, [fx0, fy0], [fx1, fy1], steps = 12) {
  xdotool('windowactivate', '--sync', app.wid);
  const start = screenAt(app, box, fx0, fy0);
  xdotool('mousemove', start.x, start.y);
  await sleep(100);
  xdotool('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    const p = screenAt(app, box, fx0 + ((fx1 - fx0) * i) / steps, fy0 + ((fy1 - fy0) * i) / steps);
    xdotool('mousemove', p.x, p.y);
    await sleep(20);
  }
  xdotool('mouseup', 1);
  await app.settle();
}

// Painted pixels of the shown markup canvas inside a region given as fractions of the page box
// [x0, y0, x1, y1]; -1 when no markup canvas is shown.
export function markupPixels(app, region) {
  return app.script(`
    const canvas = [...document.querySelectorAll('[data-testid="markup-canvas"] canvas')].find((c) => c.offsetWidth > 0);
    if (!canvas) return -1;
    const sx = canvas.width / canvas.offsetWidth;
    const sy = canvas.height / canvas.offsetHeight;
    const [x0, y0, x1, y1] = arguments[0];
    const x = Math.floor(x0 * canvas.offsetWidth * sx), y = Math.floor(y0 * canvas.offsetHeight * sy);
    const w = Math.ceil((x1 - x0) * canvas.offsetWidth * sx), h = Math.ceil((y1 - y0) * canvas.offsetHeight * sy);
    const data = canvas.getContext('2d').getImageData(x, y, w, h).data;
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted += 1;
    return painted;`, region);
}
