// The X11 side of the real-window tests: find the application's window and read what the
// window manager and the screen show, with a time limit on every tool run.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const TOOL_TIMEOUT_MS = 10_000;

export function tool(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8', timeout: TOOL_TIMEOUT_MS, stdio: ['ignore', 'pipe', 'pipe'] });
}

export function toolBuffer(cmd, args) {
  return execFileSync(cmd, args, { timeout: TOOL_TIMEOUT_MS, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it answers something other than undefined/false, or fails after `ms`.
export async function waitFor(what, probe, ms = 10_000, every = 100) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last !== undefined && last !== false && last !== null) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
    await sleep(every);
  }
}

// X window ids of visible top-level windows whose name is exactly `name`.
export function windowsNamed(name) {
  try {
    const out = tool('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]);
    return out.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export function geometry(wid) {
  const out = tool('xwininfo', ['-id', wid]);
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

export function property(wid, name) {
  try {
    return tool('xprop', ['-id', wid, name]).trim();
  } catch {
    return '';
  }
}

export function windowPid(wid) {
  return Number(tool('xdotool', ['getwindowpid', wid]).trim());
}

export function netWmState(wid) {
  return property(wid, '_NET_WM_STATE');
}

// The window that has the focus, as the window manager announces it on the root window.
export function activeWindow() {
  const m = tool('xprop', ['-root', '_NET_ACTIVE_WINDOW']).match(/# (0x[0-9a-f]+)/);
  return m ? Number(m[1]) : 0;
}

// The name of the pointer's cursor as the X server shows it (XFixes), e.g. "se-resize".
const CURSOR_NAME = `
import ctypes
x11, xfixes = ctypes.CDLL('libX11.so.6'), ctypes.CDLL('libXfixes.so.3')
class Image(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort),
                ('height', ctypes.c_ushort), ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('serial', ctypes.c_ulong), ('pixels', ctypes.c_void_p), ('atom', ctypes.c_ulong),
                ('name', ctypes.c_char_p)]
x11.XOpenDisplay.restype = ctypes.c_void_p
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
print((xfixes.XFixesGetCursorImage(x11.XOpenDisplay(None)).contents.name or b'').decode())
`;
export function cursorName() {
  return tool('python3', ['-c', CURSOR_NAME]).trim();
}

export const isMaximized = (wid) => /_NET_WM_STATE_MAXIMIZED_VERT/.test(netWmState(wid)) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(netWmState(wid));
export const isIconic = (wid) => /Iconic/.test(property(wid, 'WM_STATE'));

// A process that has exited but is not yet reaped by its parent counts as gone.
export function processAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

// The window's pixels as the X server shows them: the number of distinct colours and the mean.
export function screenStats(wid) {
  const { x, y, width, height } = geometry(wid);
  const png = toolBuffer('import', ['-silent', '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, 'png:-']);
  const info = execFileSync('identify', ['-format', '%k %[fx:mean]', 'png:-'], { input: png, encoding: 'utf8', timeout: TOOL_TIMEOUT_MS });
  const [colours, mean] = info.trim().split(' ').map(Number);
  return { colours, mean, png };
}

export function xdotool(...args) {
  return tool('xdotool', args.map(String));
}

// Mapped override-redirect popup menus (the web view's context menu among them).
export function popupMenus() {
  const out = tool('xwininfo', ['-root', '-children']);
  const ids = [...out.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  return ids.filter((id) => /_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(property(id, '_NET_WM_WINDOW_TYPE')) &&
    /Map State: IsViewable/.test(tool('xwininfo', ['-id', id])));
}

// Visible windows named `name` that sit over `parentWid` (dialogs of that window).
export function dialogsOver(parentWid, name) {
  const parent = new RegExp(`window id # 0x${Number(parentWid).toString(16)}$`);
  return windowsNamed(name).filter((id) => Number(id) !== Number(parentWid) && parent.test(property(id, 'WM_TRANSIENT_FOR')));
}
