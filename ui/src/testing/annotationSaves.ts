import { afterEach, beforeEach, vi } from 'vitest';
import type { AnnotationPage } from '../api/types';
import { useAnnotationStore } from '../annotations/annotationStore';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from './resetStores';

type ClockOptions = Parameters<typeof vi.useFakeTimers>[0];

// The annotation views' tests start from a fresh page on a fake clock (saves wait out a delay)
// with a bridge that takes every annotation save. Registers the hooks for the calling test file
// and gives back the saves sent so far.
export function recordAnnotationSaves(
  options: { clock?: ClockOptions; projectId?: string } = {},
): () => { annotation: AnnotationPage }[] {
  let bridge: FakeBridge | undefined;
  beforeEach(() => {
    vi.useFakeTimers(options.clock);
    resetPage();
    bridge = installFakeBridge({ save_annotations: () => null });
    if (options.projectId) useAnnotationStore.getState().setProjectId(options.projectId);
  });
  afterEach(() => {
    bridge?.uninstall();
    vi.useRealTimers();
  });
  return () => bridge!.argsOf('save_annotations') as { annotation: AnnotationPage }[];
}
