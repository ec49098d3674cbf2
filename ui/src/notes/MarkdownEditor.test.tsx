import { undo } from '@codemirror/commands';
import { forceParsing } from '@codemirror/language';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { act, render } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { editorIn, installLayoutStandIns } from './testing/editorStandIns';
import { MarkdownEditor } from './MarkdownEditor';

beforeAll(installLayoutStandIns);

function mount(content: string) {
  const onChange = vi.fn();
  const result = render(<MarkdownEditor content={content} onChange={onChange} />);
  const view = editorIn(result.container);
  return { ...result, onChange, view };
}

// The markdown behaviours read the syntax tree, which the editor parses within a time budget: on
// a busy machine it can lag behind the text. Parse it all before each keystroke.
function parsed(view: EditorView) {
  if (!forceParsing(view, view.state.doc.length, 60_000)) throw new Error('the note text was not parsed');
}

// Types text at the cursor the way a keystroke does: the input handlers may take it first. They
// read the tree of the text after the keystroke, which the editor parses within a time budget
// measured on Date: the clock stands still meanwhile, so that parse finishes on a busy machine too.
function typeText(view: EditorView, text: string) {
  parsed(view);
  const { from, to } = view.state.selection.main;
  const insert = () =>
    view.state.update({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, userEvent: 'input.type' });
  vi.useFakeTimers({ toFake: ['Date'] });
  try {
    if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) {
      view.dispatch(insert());
    }
  } finally {
    vi.useRealTimers();
  }
}

function press(view: EditorView, key: string, init: KeyboardEventInit = {}) {
  parsed(view);
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  view.contentDOM.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('MarkdownEditor', () => {
  it('mounts an empty note as one numbered line and reports nothing', () => {
    const { container, onChange, view } = mount('');
    expect(view.state.doc.toString()).toBe('');
    const numbers = [...container.querySelectorAll('.cm-lineNumbers .cm-gutterElement')].map((e) => e.textContent).filter((t) => t !== '');
    expect(numbers).toContain('1');
    expect(onChange).not.toHaveBeenCalled();
    expect(container.querySelector('.cm-content')).toHaveAttribute('contenteditable', 'true');
  });

  it('reports the whole text after a change, and again after an undo', () => {
    const { onChange, view } = mount('Cast on');
    act(() => view.dispatch({ changes: { from: 7, insert: '!' }, userEvent: 'input.type' }));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenLastCalledWith('Cast on!');
    act(() => void undo(view));
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(onChange).toHaveBeenLastCalledWith('Cast on');
  });

  it.each([
    ['after the first item', '- yarn', '- yarn\n'],
    ['after a later item', '- yarn\n- needles', '- yarn\n- needles\n'],
    ['as the only item', '', ''],
  ])('continues a bullet on Enter and ends the list on an empty item %s', (_name, start, ended) => {
    const { view } = mount(start === '' ? '- ' : start);
    act(() => view.dispatch({ selection: EditorSelection.cursor(view.state.doc.length) }));
    if (start !== '') {
      act(() => void press(view, 'Enter'));
      expect(view.state.doc.toString()).toBe(`${start}\n- `);
    }
    act(() => void press(view, 'Enter'));
    expect(view.state.doc.toString()).toBe(ended);
  });

  it('removes list markup with Backspace just after it', () => {
    const { view } = mount('- ');
    act(() => view.dispatch({ selection: EditorSelection.cursor(2) }));
    act(() => void press(view, 'Backspace'));
    expect(view.state.doc.toString()).toBe('');
  });

  it.each([
    ['a selected word becomes a link', 'see pattern', [4, 11], 'see [pattern](https://example.org/p)'],
    ['with nothing selected the address is plain text', 'see ', [4, 4], 'see https://example.org/p'],
  ])('pasting an address: %s', (_name, doc, [from, to], expected) => {
    const { view } = mount(doc);
    act(() => view.dispatch({ selection: EditorSelection.range(from!, to!) }));
    const data = { getData: (type: string) => (type === 'text/plain' ? 'https://example.org/p' : '') };
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(paste, 'clipboardData', { value: data });
    act(() => void view.contentDOM.dispatchEvent(paste));
    expect(view.state.doc.toString()).toBe(expected);
  });

  it.each([
    ['<div', '<div></div>'],
    ['<hr', '<hr>'],
  ])('after %s, typing ">" gives %s', (start, expected) => {
    const { view } = mount(start);
    act(() => view.dispatch({ selection: EditorSelection.cursor(start.length) }));
    act(() => typeText(view, '>'));
    expect(view.state.doc.toString()).toBe(expected);
  });

  it('indents with Tab and outdents with Shift-Tab', () => {
    const { view } = mount('row');
    act(() => void press(view, 'Tab'));
    expect(view.state.doc.toString()).toMatch(/^\s+row$/);
    act(() => void press(view, 'Tab', { shiftKey: true }));
    expect(view.state.doc.toString()).toBe('row');
  });

  it('replaces the document for a new content, once, and leaves it for the text it reported', () => {
    const { onChange, view, rerender } = mount('abc');
    act(() => view.dispatch({ changes: { from: 3, insert: 'd' }, selection: { anchor: 4 } }));
    expect(onChange).toHaveBeenCalledTimes(1);
    const editor = view;
    rerender(<MarkdownEditor content="abcd" onChange={onChange} />);
    expect(editorIn(document.body)).toBe(editor);
    expect(view.state.selection.main.head).toBe(4);
    expect(onChange).toHaveBeenCalledTimes(1);

    rerender(<MarkdownEditor content="new text" onChange={onChange} />);
    expect(view.state.doc.toString()).toBe('new text');
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(onChange).toHaveBeenLastCalledWith('new text');
    // A new handler is used without a new editor.
    const next = vi.fn();
    rerender(<MarkdownEditor content="new text" onChange={next} />);
    act(() => view.dispatch({ changes: { from: 0, insert: '>' } }));
    expect(next).toHaveBeenCalledWith('>new text');
    expect(editorIn(document.body)).toBe(editor);
  });

  it('wraps long lines and destroys the editor on unmount', () => {
    const { container, unmount } = mount('x'.repeat(500));
    expect(container.querySelector('.cm-lineWrapping')).not.toBeNull();
    unmount();
    expect(document.querySelector('.cm-editor')).toBeNull();
  });
});
