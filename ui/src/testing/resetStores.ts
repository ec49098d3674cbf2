import { initialCounterState, useCounterStore } from '../counters/counterStore';
import { initialPatternState, patternScrollPosition, usePatternStore } from '../patterns/patternStore';
import { resetAnnotationStore } from '../annotations/annotationStore';
import { resetNoteStore } from '../notes/noteStore';
import { initialProjectState, useProjectStore } from '../projects/projectStore';
import { initialWorkspaceState, useWorkspaceStore } from '../workspace/workspaceStore';

// Every page test starts from a freshly loaded page: initial stores, no theme, no zoom.
export function resetPage(): void {
  useWorkspaceStore.setState(initialWorkspaceState);
  useProjectStore.setState(initialProjectState);
  resetAnnotationStore();
  resetNoteStore();
  usePatternStore.setState(initialPatternState);
  patternScrollPosition.x = 0;
  patternScrollPosition.y = 0;
  useCounterStore.setState(initialCounterState);
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.style.removeProperty('zoom');
  for (const element of document.head.querySelectorAll('style[id^="pwk-custom-"]')) element.remove();
}
