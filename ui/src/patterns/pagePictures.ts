// The rendered PDF pages the viewer has shown or is about to show, kept with a decoded copy, so
// that a step to one of them swaps the picture at once instead of waiting for the render, the
// bridge and the JPEG decoder. Only a few are kept: the least recently used go first.

import { patternsApi } from '../api/commands';

// The page on screen, the two beside it and the last two visited.
export const KEPT_PAGE_PICTURES = 5;

interface Picture {
  // Null while the render is under way.
  uri: string | null;
  answer: Promise<string>;
  // Holds the decoded picture while the page is kept.
  decoded: HTMLImageElement | null;
}

const pictures = new Map<string, Picture>();
const listeners = new Set<() => void>();
// Counts the changes of which pictures are ready, for views that show them.
let version = 0;

function changed(): void {
  version += 1;
  for (const listener of listeners) listener();
}

export function subscribePagePictures(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function pagePicturesVersion(): number {
  return version;
}

// Fit modes show the page rendered at scale 1, which the browser scales.
function renderScale(zoom: number): number {
  return zoom > 0 ? zoom : 1;
}

// One picture per page and scale: both fit modes show the same one.
export function pictureKey(patternId: string, page: number, zoom: number): string {
  return `${patternId}:${page}:${renderScale(zoom)}`;
}

function release(picture: Picture): boolean {
  picture.decoded?.removeAttribute('src');
  picture.decoded = null;
  return picture.uri !== null;
}

function decode(uri: string): HTMLImageElement | null {
  if (typeof Image === 'undefined') return null;
  const image = new Image();
  image.src = uri;
  if (typeof image.decode === 'function') image.decode().catch(() => undefined);
  return image;
}

// Marks a kept picture as just used.
function touch(key: string, picture: Picture): void {
  pictures.delete(key);
  pictures.set(key, picture);
}

// The answer of `render_pdf_page` for the page at the zoom setting: the kept one, the render under
// way, or a new render. A failure is not kept, so the next request asks again.
export function pagePicture(patternId: string, page: number, zoom: number): Promise<string> {
  const key = pictureKey(patternId, page, zoom);
  const kept = pictures.get(key);
  if (kept) {
    touch(key, kept);
    return kept.answer;
  }
  const picture: Picture = { uri: null, answer: patternsApi.renderPage(patternId, page, renderScale(zoom)), decoded: null };
  pictures.set(key, picture);
  let dropped = false;
  for (const [oldest, old] of pictures) {
    if (pictures.size <= KEPT_PAGE_PICTURES) break;
    pictures.delete(oldest);
    dropped = release(old) || dropped;
  }
  if (dropped) changed();
  picture.answer.then(
    (uri) => {
      if (pictures.get(key) !== picture) return;
      picture.uri = uri;
      picture.decoded = decode(uri);
      changed();
    },
    () => {
      if (pictures.get(key) === picture) pictures.delete(key);
    },
  );
  return picture.answer;
}

// The kept picture of the page, when its render has been answered; null otherwise.
export function readyPagePicture(patternId: string, page: number, zoom: number): string | null {
  return pictures.get(pictureKey(patternId, page, zoom))?.uri ?? null;
}

// Renders the pages beside the one shown ahead of a step; what fails is asked again, and shown, when
// the page itself is requested.
export function prefetchNeighbours(patternId: string, page: number, zoom: number, pageCount: number): void {
  for (const neighbour of [page + 1, page - 1]) {
    if (neighbour < 0 || neighbour >= pageCount) continue;
    pagePicture(patternId, neighbour, zoom).catch(() => undefined);
  }
}

export function forgetPagePictures(): void {
  for (const picture of pictures.values()) release(picture);
  pictures.clear();
  changed();
}
