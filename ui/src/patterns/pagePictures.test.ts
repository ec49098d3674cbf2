import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { KEPT_PAGE_PICTURES, pagePicture, readyPagePicture } from './pagePictures';

let bridge: FakeBridge;

beforeEach(() => {
  resetPage();
  bridge = installFakeBridge().on('render_pdf_page', (args) => `data:image/jpeg;base64,${String(args.page)}@${String(args.scale)}`);
});

const renderedPages = () => bridge.argsOf('render_pdf_page').map((args) => args.page);

async function ask(pages: number[], zoom = 0): Promise<void> {
  for (const page of pages) await pagePicture('pat-1', page, zoom);
}

describe('page pictures', () => {
  it(`keeps the ${KEPT_PAGE_PICTURES} pictures used last, whatever the number of pages visited`, async () => {
    const cases: { asked: number[]; again: number; rendersAgain: boolean }[] = [
      { asked: [0, 1, 2, 3, 4], again: 0, rendersAgain: false },
      { asked: [0, 1, 2, 3, 4, 5], again: 0, rendersAgain: true },
      { asked: [0, 1, 2, 3, 4, 5], again: 1, rendersAgain: false },
      // Used again, page 0 is newer than page 1, which goes first.
      { asked: [0, 1, 2, 3, 4, 0, 5], again: 0, rendersAgain: false },
      { asked: [0, 1, 2, 3, 4, 0, 5], again: 1, rendersAgain: true },
      { asked: [...Array(40).keys()], again: 34, rendersAgain: true },
    ];
    for (const { asked, again, rendersAgain } of cases) {
      resetPage();
      await ask(asked);
      const before = bridge.calls.length;
      expect(await pagePicture('pat-1', again, 0)).toBe(`data:image/jpeg;base64,${again}@1`);
      expect(bridge.calls.length - before).toBe(rendersAgain ? 1 : 0);
    }
  });

  it('keeps one picture per page and scale, the fit modes sharing scale 1', async () => {
    await ask([2], 0);
    await ask([2], -1);
    await ask([2], 1.5);
    expect(bridge.argsOf('render_pdf_page')).toEqual([
      { patternId: 'pat-1', page: 2, scale: 1 },
      { patternId: 'pat-1', page: 2, scale: 1.5 },
    ]);
    expect(readyPagePicture('pat-1', 2, -1)).toBe('data:image/jpeg;base64,2@1');
    expect(readyPagePicture('pat-1', 2, 2)).toBeNull();
    expect(readyPagePicture('pat-2', 2, 0)).toBeNull();
  });

  it('asks once for a page requested again while its render is under way, and is ready only with the answer', async () => {
    let answer: (uri: string) => void = () => undefined;
    bridge.on('render_pdf_page', () => new Promise((resolve) => (answer = resolve)));
    const first = pagePicture('pat-1', 3, 0);
    const second = pagePicture('pat-1', 3, 0);
    await Promise.resolve();
    expect(readyPagePicture('pat-1', 3, 0)).toBeNull();
    answer('data:image/jpeg;base64,three');
    expect(await first).toBe('data:image/jpeg;base64,three');
    expect(await second).toBe('data:image/jpeg;base64,three');
    expect(readyPagePicture('pat-1', 3, 0)).toBe('data:image/jpeg;base64,three');
    expect(renderedPages()).toEqual([3]);
  });

  it('keeps no failure: the next request asks again and gets the answer then given', async () => {
    bridge.fail('render_pdf_page', 'Not found: page 7: no such page');
    await expect(pagePicture('pat-1', 7, 0)).rejects.toBe('Not found: page 7: no such page');
    expect(readyPagePicture('pat-1', 7, 0)).toBeNull();
    bridge.on('render_pdf_page', () => 'data:image/jpeg;base64,seven');
    expect(await pagePicture('pat-1', 7, 0)).toBe('data:image/jpeg;base64,seven');
    expect(renderedPages()).toEqual([7, 7]);
  });
});
