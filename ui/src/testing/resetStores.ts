import { resetCounterStore } from '../counters/counterStore';
import { resetTimerStore } from '../counters/timerStore';
import { forgetPagePictures } from '../patterns/pagePictures';
import { initialPatternState, patternScrollPosition, usePatternStore } from '../patterns/patternStore';
import { resetAnnotationStore } from '../annotations/annotationStore';
import { resetProjectStore } from '../stores/projectStore';
import { initialWorkspaceState, useWorkspaceStore } from '../stores/workspaceStore';
import { resetNoteStore } from '../notes/noteStore';
import { resetWriteFailures } from '../api/writeFailures';
import { initialSaveNoticeState, useSaveNoticeStore } from '../stores/saveNoticeStore';

// Every page test starts from a freshly loaded page: initial stores, no theme, no zoom.
export function resetPage(): void {
  // Stores that hang on the open project go first: closing it then finds nothing waiting.
  resetAnnotationStore();
  resetNoteStore();
  usePatternStore.setState(initialPatternState);
  patternScrollPosition.x = 0;
  patternScrollPosition.y = 0;
  forgetPagePictures();
  resetCounterStore();
  resetTimerStore();
  resetProjectStore();
  useWorkspaceStore.setState(initialWorkspaceState);
  useSaveNoticeStore.setState(initialSaveNoticeState);
  resetWriteFailures();
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.style.removeProperty('zoom');
  for (const element of document.head.querySelectorAll('style[id^="pwk-custom-"]')) element.remove();
}
