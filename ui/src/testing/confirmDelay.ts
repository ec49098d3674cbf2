import { vi } from 'vitest';
import { CONFIRM_ARM_MS } from '../kit/useConfirmGuard';

const realNow = Date.now.bind(Date);
let shift = 0;

// Moves the page's clock past the moment in which a fresh confirmation ignores presses.
export function passConfirmDelay(): void {
  shift += CONFIRM_ARM_MS;
  vi.spyOn(Date, 'now').mockImplementation(() => realNow() + shift);
}
