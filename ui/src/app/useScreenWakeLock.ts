import { useEffect } from 'react';

interface WakeLockHandle {
  release(): Promise<void>;
}

interface WakeLockService {
  request(type: 'screen'): Promise<WakeLockHandle>;
}

// Keeps the screen on while a project is open; the platform drops the lock whenever the page is
// hidden, so it is asked for again on each return. Refusals are silent.
export function useScreenWakeLock(): void {
  useEffect(() => {
    const service = (navigator as Navigator & { wakeLock?: WakeLockService }).wakeLock;
    if (!service) return;
    let held: WakeLockHandle | null = null;
    let active = true;

    const request = () => {
      service.request('screen').then(
        (lock) => {
          if (active) held = lock;
          else void lock.release().catch(() => {});
        },
        () => {},
      );
    };
    const onVisibilityChange = () => {
      if (document.visibilityState === 'visible') request();
    };

    request();
    document.addEventListener('visibilitychange', onVisibilityChange);
    return () => {
      active = false;
      document.removeEventListener('visibilitychange', onVisibilityChange);
      if (held) void held.release().catch(() => {});
      held = null;
    };
  }, []);
}
