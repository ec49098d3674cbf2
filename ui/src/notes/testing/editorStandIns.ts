// jsdom does no layout; CodeMirror measures text ranges and the window. These stand-ins
// answer with empty boxes so the editor runs in page tests.
import { EditorView } from '@codemirror/view';

export function installLayoutStandIns(): void {
  const emptyRect = () => ({ top: 0, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: 0, toJSON: () => ({}) }) as DOMRect;
  const emptyList = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= emptyRect;
  Range.prototype.getClientRects ??= emptyList;
}

// The editor view behind a rendered editor.
export function editorIn(container: ParentNode): EditorView {
  const dom = container.querySelector('.cm-editor') as HTMLElement | null;
  if (!dom) throw new Error('no editor rendered');
  const view = EditorView.findFromDOM(dom);
  if (!view) throw new Error('no editor view');
  return view;
}
