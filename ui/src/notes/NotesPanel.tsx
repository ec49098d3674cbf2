import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { notesApi } from '../api/commands';
import type { NoteMeta } from '../api/types';
import { ConfirmDialog } from '../kit/ConfirmDialog';
import { registerFlush } from '../shell/flush';
import { MarkdownEditor } from './MarkdownEditor';
import { NotesList } from './NotesList';

export const NOTE_SAVE_DELAY_MS = 500;

const logFailure = (reason: unknown) => console.error('[notes]', String(reason));

// One delayed save of a note's text. It is sent when its time runs out, when the note is left,
// or when the window closes, whichever comes first, and only once.
interface PendingSave {
  send: () => Promise<void>;
  cancel: () => void;
}

function scheduleSave(projectId: string, noteId: string, content: string): PendingSave {
  let done = false;
  const finish = () => {
    done = true;
    clearTimeout(timer);
    unregister();
  };
  const send = async () => {
    if (done) return;
    finish();
    await notesApi.save(projectId, noteId, content).catch(logFailure);
  };
  const timer = setTimeout(() => void send(), NOTE_SAVE_DELAY_MS);
  const unregister = registerFlush(send);
  return { send, cancel: finish };
}

// The notes tab of a project: the list of its notes, or one note open in the editor.
export function NotesPanel({ projectId }: { projectId: string }) {
  const [notes, setNotes] = useState<NoteMeta[]>([]);
  const [openNote, setOpenNote] = useState<NoteMeta | null>(null);
  const [content, setContent] = useState('');
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const pendingSave = useRef<PendingSave | null>(null);
  // Answers are applied to the list as it stands when they arrive.
  const notesRef = useRef(notes);
  notesRef.current = notes;
  // A note of the project shown before must not be listed or opened, and so saved, under this one.
  const projectRef = useRef(projectId);
  projectRef.current = projectId;
  const stillShown = (id: string) => projectRef.current === id;

  useEffect(() => {
    setOpenNote(null);
    setContent('');
    // A waiting save still goes out on its own time, for the note it was made for; the panel
    // just stops counting it as its own, so the next note's typing cannot cancel it.
    pendingSave.current = null;
    notesApi.list(projectId).then((list) => {
      if (stillShown(projectId)) setNotes(list);
    }, logFailure);
  }, [projectId]);

  const create = (title: string) => {
    notesApi
      .create(projectId, title)
      .then(async (meta) => {
        if (!stillShown(projectId)) return;
        setNotes((list) => [meta, ...list]);
        const text = await notesApi.getContent(projectId, meta.id);
        if (!stillShown(projectId)) return;
        setOpenNote(meta);
        setContent(text);
      })
      .catch(logFailure);
  };

  const select = (id: string) => {
    notesApi.getContent(projectId, id).then((text) => {
      if (!stillShown(projectId)) return;
      setOpenNote(notesRef.current.find((n) => n.id === id) ?? null);
      setContent(text);
    }, logFailure);
  };

  const rename = (id: string, title: string) => {
    notesApi.rename(projectId, id, title).then((meta) => {
      setNotes((list) => list.map((n) => (n.id === id ? meta : n)));
      setOpenNote((open) => (open !== null && open.id === id ? meta : open));
    }, logFailure);
  };

  const confirmDelete = () => {
    const id = pendingDelete;
    setPendingDelete(null);
    if (id === null) return;
    notesApi.delete(projectId, id).then(() => setNotes((list) => list.filter((n) => n.id !== id)), logFailure);
  };

  const edit = (text: string) => {
    setContent(text);
    pendingSave.current?.cancel();
    pendingSave.current = openNote === null ? null : scheduleSave(projectId, openNote.id, text);
  };

  const back = () => {
    const waiting = pendingSave.current;
    pendingSave.current = null;
    if (waiting) void waiting.send();
    setOpenNote(null);
    setContent('');
  };

  if (openNote === null) {
    const deleting = pendingDelete === null ? undefined : notes.find((n) => n.id === pendingDelete);
    return (
      <>
        <NotesList
          notes={notes}
          activeId={null}
          onSelect={select}
          onCreate={create}
          onDelete={setPendingDelete}
          onRename={rename}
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
          onClick={back}
          className="shrink-0 rounded-md text-sm"
          style={{ color: 'var(--color-primary)' }}
        >
          ← Notes
        </button>
        <TitleField key={openNote.id} note={openNote} onRename={(title) => rename(openNote.id, title)} />
      </div>
      <MarkdownEditor key={openNote.id} content={content} onChange={edit} />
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
