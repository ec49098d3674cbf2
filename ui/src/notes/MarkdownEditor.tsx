import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from '@codemirror/commands';
import { deleteMarkupBackward, insertNewlineContinueMarkupCommand, markdown } from '@codemirror/lang-markdown';
import { EditorState, Prec } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { useEffect, useRef } from 'react';

export interface MarkdownEditorProps {
  content: string;
  onChange: (text: string) => void;
}

// Every colour is a theme variable, so a theme switch recolours an open editor at once.
const editorTheme = EditorView.theme(
  {
    '&': {
      height: '100%',
      fontSize: '15px',
      fontFamily: 'ui-monospace, SFMono-Regular, Menlo, monospace',
      backgroundColor: 'var(--color-bg)',
      color: 'var(--color-text)',
    },
    '.cm-scroller': { overflow: 'auto', fontFamily: 'inherit' },
    '.cm-content': { padding: '12px 8px', caretColor: 'var(--color-primary)' },
    '.cm-line': { padding: '0 4px' },
    '.cm-gutters': {
      backgroundColor: 'var(--color-surface)',
      color: 'var(--color-text-muted)',
      border: 'none',
      borderRight: '1px solid var(--color-border)',
    },
    '.cm-activeLineGutter': { backgroundColor: 'var(--color-surface-alt)' },
    '.cm-activeLine': { backgroundColor: 'var(--color-surface-alt)' },
    '.cm-selectionBackground, &.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-content ::selection':
      { backgroundColor: 'color-mix(in srgb, var(--color-primary) 30%, transparent)' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--color-primary)' },
  },
  { dark: false },
);

// The markdown keys, except that Enter on an empty list item always ends the list: by default the
// item right after the first one instead opens a blank line above itself and keeps its bullet.
const markdownKeys = Prec.high(
  keymap.of([
    { key: 'Enter', run: insertNewlineContinueMarkupCommand({ nonTightLists: false }) },
    { key: 'Backspace', run: deleteMarkupBackward },
  ]),
);

// The note's markdown source in a plain-text editor. It never renders the markdown; it only
// reports each change of the whole text to its owner, who saves it.
export function MarkdownEditor({ content, onChange }: MarkdownEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const lastContent = useRef(content);

  useEffect(() => {
    const state = EditorState.create({
      doc: lastContent.current,
      extensions: [
        history(),
        keymap.of([
          ...defaultKeymap,
          ...historyKeymap,
          { key: 'Tab', run: indentMore, shift: indentLess },
        ]),
        lineNumbers(),
        drawSelection(),
        highlightActiveLine(),
        highlightActiveLineGutter(),
        markdown({ addKeymap: false }),
        markdownKeys,
        EditorView.lineWrapping,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChangeRef.current(update.state.doc.toString());
        }),
        editorTheme,
      ],
    });
    const created = new EditorView({ state, parent: host.current! });
    view.current = created;
    return () => {
      created.destroy();
      view.current = null;
    };
  }, []);

  // A content from outside replaces the document; the text the editor just reported does not.
  useEffect(() => {
    if (content === lastContent.current) return;
    lastContent.current = content;
    const editor = view.current;
    if (!editor) return;
    const current = editor.state.doc.toString();
    if (content === current) return;
    editor.dispatch({ changes: { from: 0, to: current.length, insert: content } });
  }, [content]);

  return <div ref={host} className="h-full min-h-0 flex-1 overflow-hidden" />;
}
