import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { NoteMeta } from '../api/types';
import { ConfirmDialog } from '../kit/ConfirmDialog';
import { ReadFailure } from '../kit/ReadFailure';
import { MarkdownEditor } from './MarkdownEditor';
import { NotesList } from './NotesList';
import { useNoteStore } from './noteStore';

// The notes tab of a project: the list of its notes, or one note open in the editor.
export function NotesPanel({ projectId }: { projectId: string }) {
  const notes = useNoteStore((s) => s.notes);
  const openNote = useNoteStore((s) => s.openNote);
  const content = useNoteStore((s) => s.content);
  const openError = useNoteStore((s) => s.openError);
  const attachPanel = useNoteStore((s) => s.attachPanel);
  const openNoteById = useNoteStore((s) => s.openNoteById);
  const retryNote = useNoteStore((s) => s.retryNote);
  const createNote = useNoteStore((s) => s.createNote);
  const renameNote = useNoteStore((s) => s.renameNote);
  const deleteNote = useNoteStore((s) => s.deleteNote);
  const editContent = useNoteStore((s) => s.editContent);
  const closeNote = useNoteStore((s) => s.closeNote);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);

  useEffect(() => attachPanel(projectId), [attachPanel, projectId]);

  const confirmDelete = () => {
    const id = pendingDelete;
    setPendingDelete(null);
    if (id !== null) deleteNote(id);
  };

  if (openNote === null) {
    const deleting = pendingDelete === null ? undefined : notes.find((n) => n.id === pendingDelete);
    return (
      <>
        <NotesList
          notes={notes}
          activeId={null}
          onSelect={openNoteById}
          onCreate={createNote}
          onDelete={setPendingDelete}
          onRename={renameNote}
        />
        <ConfirmDialog
          open={pendingDelete !== null}
          title="Delete note?"
          message={`${deleting ? `"${deleting.title}"` : 'This note'} will be permanently deleted.`}
          onConfirm={confirmDelete}
          onCancel={() => setPendingDelete(null)}
        />
      </>
    );
  }

  return (
    <div className="flex h-full flex-col overflow-hidden">
      <div
        className="flex shrink-0 items-center gap-2 border-b px-3 py-2"
        style={{ borderColor: 'var(--color-border)', background: 'var(--color-surface)' }}
      >
        <button
          type="button"
          onClick={closeNote}
          className="shrink-0 rounded-md text-sm"
          style={{ color: 'var(--color-primary)' }}
        >
          ← Notes
        </button>
        <TitleField key={openNote.id} note={openNote} onRename={(title) => renameNote(openNote.id, title)} />
      </div>
      {openError === null ? (
        <MarkdownEditor key={openNote.id} content={content} onChange={editContent} />
      ) : (
        // An empty editor here would let the first key typed replace the file's text.
        <ReadFailure
          title="This note can't be opened"
          reason={openError}
          onRetry={retryNote}
          className="flex flex-col gap-1 px-4 py-6 text-sm"
        />
      )}
    </div>
  );
}

// The open note's title, renamed when the field loses the focus with a different text.
function TitleField({ note, onRename }: { note: NoteMeta; onRename: (title: string) => void }) {
  const [text, setText] = useState(note.title);
  const reverting = useRef(false);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.currentTarget.blur();
    } else if (event.key === 'Escape') {
      reverting.current = true;
      setText(note.title);
      event.currentTarget.blur();
    }
  };
  const onBlur = () => {
    // Escape put the title back: nothing to rename, whatever the field held a moment ago.
    const title = reverting.current ? note.title : text.trim() || 'Untitled';
    reverting.current = false;
    if (title !== note.title) onRename(title);
  };

  return (
    <input
      aria-label="Note title"
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={onBlur}
      className="min-w-0 flex-1 border-b border-transparent bg-transparent text-sm font-medium outline-none focus:border-current"
      style={{ color: 'var(--color-text)' }}
    />
  );
}
