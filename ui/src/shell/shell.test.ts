import { describe, expect, it } from 'vitest';
import { open } from './dialog';
import { installFakeBridge } from './testing/fakeBridge';
import { readFile } from './fs';
import { getCurrentWebview } from './webview';
import { getCurrentWindow } from './window';

describe('shell interface', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['window close', () => getCurrentWindow().close(), 'shell:window|close', {}],
    ['window minimize', () => getCurrentWindow().minimize(), 'shell:window|minimize', {}],
    ['window toggle maximize', () => getCurrentWindow().toggleMaximize(), 'shell:window|toggle_maximize', {}],
    ['window start dragging', () => getCurrentWindow().startDragging(), 'shell:window|start_dragging', {}],
    ['window internal toggle', () => getCurrentWindow().internalToggleMaximize(), 'shell:window|internal_toggle_maximize', {}],
    ['web view zoom', () => getCurrentWebview().setZoom(1.25), 'shell:webview|set_zoom', { value: 1.25 }],
    ['open dialog defaults', () => open(), 'shell:dialog|open', { directory: false, multiple: false, filters: [] }],
    ['open dialog with a filter', () => open({ filters: [{ name: 'Pattern', extensions: ['pdf', 'png', 'jpg', 'jpeg'] }] }),
      'shell:dialog|open', { directory: false, multiple: false, filters: [{ name: 'Pattern', extensions: ['pdf', 'png', 'jpg', 'jpeg'] }] }],
  ])('%s goes over the bridge by its wire name', async (_name, call, cmd, args) => {
    const bridge = installFakeBridge().answer(cmd, null);
    await call();
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it('reads a picked file as bytes', async () => {
    const bridge = installFakeBridge().answer('shell:fs|read_file', [0x25, 0x50, 0x44, 0x46, 255]);
    const bytes = await readFile('/home/kit/hat.pdf');
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([0x25, 0x50, 0x44, 0x46, 255]);
    expect(bridge.argsOf('shell:fs|read_file')).toEqual([{ path: '/home/kit/hat.pdf' }]);
  });

  it('passes a refusal on as the shell\'s own text', async () => {
    installFakeBridge().fail('shell:window|close', 'shell:window|close not allowed');
    await expect(getCurrentWindow().close()).rejects.toBe('shell:window|close not allowed');
  });
});
