import { useLayoutEffect, useRef } from 'react';

// Long enough to cover the second press of a double-click.
export const CONFIRM_ARM_MS = 500;

// A confirmation shown in place of the control that asked for it appears under the pointer: the
// press that showed it (a double-click's second click) must not answer it. Returns a wrapper that
// ignores the wrapped action until CONFIRM_ARM_MS after `shown` last became true.
export function useConfirmGuard(shown: boolean): (action: () => void) => () => void {
  const shownAt = useRef<number | null>(null);
  useLayoutEffect(() => {
    shownAt.current = shown ? Date.now() : null;
  }, [shown]);
  return (action) => () => {
    if (shownAt.current !== null && Date.now() - shownAt.current < CONFIRM_ARM_MS) return;
    action();
  };
}
