// jsdom lays nothing out: sub-counter cards are stood one under the other, 40 px high and
// CARD_STEP apart (middles at 20, 70, 120, …), and pointer capture is accepted.
import { vi } from 'vitest';

export const CARD_STEP = 50;

export function stackCards(capture: (pointerId: number) => void = () => {}): void {
  HTMLElement.prototype.setPointerCapture = capture;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const cards = [...(this.parentElement?.querySelectorAll(':scope > [data-sc-id]') ?? [])];
    const top = Math.max(0, cards.indexOf(this)) * CARD_STEP;
    return { top, height: 40, bottom: top + 40, left: 0, right: 200, width: 200, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
}

export function unstackCards(): void {
  delete (HTMLElement.prototype as Partial<HTMLElement>).setPointerCapture;
}
