import { useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import type { NoteMeta } from '../api/types';

export interface NotesListProps {
  notes: NoteMeta[];
  activeId: string | null;
  onSelect: (id: string) => void;
  onCreate: (title: string) => void;
  onDelete: (id: string) => void;
  onRename: (id: string, title: string) => void;
}

const titleOf = (text: string) => text.trim() || 'Untitled';

const fieldClass = 'w-full rounded-md border px-2 py-1 text-sm outline-none';
const fieldStyle = {
  borderColor: 'var(--color-primary)',
  background: 'var(--color-bg)',
  color: 'var(--color-text)',
} as const;

// The project's notes by title, with a field for a new note and rename in place. It sends no
// command itself: its owner does.
export function NotesList({ notes, activeId, onSelect, onCreate, onDelete, onRename }: NotesListProps) {
  const [creating, setCreating] = useState(false);
  const [newTitle, setNewTitle] = useState('');
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renameText, setRenameText] = useState('');
  // Enter ends the rename, and the field's blur as it goes must not end it a second time.
  const renaming = useRef<string | null>(null);

  const submitNew = (event: FormEvent) => {
    event.preventDefault();
    onCreate(titleOf(newTitle));
    setNewTitle('');
    setCreating(false);
  };

  const startRename = (note: NoteMeta) => {
    renaming.current = note.id;
    setRenamingId(note.id);
    setRenameText(note.title);
  };
  const endRename = (commit: boolean) => {
    const id = renaming.current;
    if (id === null) return;
    renaming.current = null;
    setRenamingId(null);
    if (commit) onRename(id, titleOf(renameText));
  };
  const onRenameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      endRename(true);
    } else if (event.key === 'Escape') {
      endRename(false);
    }
  };

  return (
    <div className="flex h-full flex-col overflow-hidden" style={{ background: 'var(--color-surface)' }}>
      <div className="flex shrink-0 items-center justify-between border-b px-3 py-2" style={{ borderColor: 'var(--color-border)' }}>
        <span className="text-sm font-semibold uppercase tracking-wide" style={{ color: 'var(--color-text-muted)' }}>
          Notes
        </span>
        <button
          type="button"
          title="New note"
          aria-label="New note"
          onClick={() => setCreating(true)}
          className="text-lg leading-none"
          style={{ color: 'var(--color-primary)' }}
        >
          +
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {creating && (
          <form onSubmit={submitNew} className="border-b p-2" style={{ borderColor: 'var(--color-border)' }}>
            <input
              autoFocus
              placeholder="Note title…"
              value={newTitle}
              onChange={(event) => setNewTitle(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Escape') setCreating(false);
              }}
              className={fieldClass}
              style={fieldStyle}
            />
          </form>
        )}
        {notes.length === 0 && !creating && (
          <p className="px-3 py-2 text-sm" style={{ color: 'var(--color-text-muted)' }}>
            No notes yet
          </p>
        )}
        <div role="list">
        {notes.map((note) => (
          <div
            key={note.id}
            role="listitem"
            aria-current={note.id === activeId ? 'true' : undefined}
            onClick={() => onSelect(note.id)}
            className="group flex cursor-pointer items-center gap-1 px-3 py-2"
            style={{ background: note.id === activeId ? 'var(--color-surface-alt)' : undefined }}
          >
            {renamingId === note.id ? (
              <input
                autoFocus
                value={renameText}
                onChange={(event) => setRenameText(event.target.value)}
                onKeyDown={onRenameKey}
                onBlur={() => endRename(true)}
                onClick={(event) => event.stopPropagation()}
                className={fieldClass}
                style={fieldStyle}
              />
            ) : (
              <span
                onDoubleClick={(event) => {
                  event.stopPropagation();
                  startRename(note);
                }}
                className="min-w-0 flex-1 truncate text-sm"
                style={{ color: 'var(--color-text)' }}
              >
                {note.title}
              </span>
            )}
            <button
              type="button"
              title="Delete note"
              aria-label="Delete note"
              onClick={(event) => {
                event.stopPropagation();
                onDelete(note.id);
              }}
              className="shrink-0 text-sm opacity-0 transition-opacity group-hover:opacity-100"
              style={{ color: 'var(--color-text-muted)' }}
            >
              ×
            </button>
          </div>
        ))}
        </div>
      </div>
    </div>
  );
}
