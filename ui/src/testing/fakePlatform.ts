// A stand-in for the platform module, for tests that show both the desktop and the Android form
// of a view. In the test file:
//
//   vi.mock('../platform', () => import('./fakePlatform').then((m) => m.platformModule(false)));
//
// then set `platform.android` where a test wants the Android form, and put it back with
// `resetPlatform` after each test.

export const platform = { android: false };

export function platformModule(isDesktopShell: boolean) {
  return {
    get isAndroid() {
      return platform.android;
    },
    isDesktopShell,
  };
}

export function resetPlatform(): void {
  platform.android = false;
}
