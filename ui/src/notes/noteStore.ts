// The notes of the project on screen and the one open note. Every notes panel mounted (the
// landscape aside and the portrait tab can both hold one) shows this one copy, so no panel can
// save an older text over a newer one. Only the actions here call the note commands.

import { create } from 'zustand';
import { notesApi } from '../api/commands';
import type { NoteMeta } from '../api/types';
import { delayedSave } from '../shell/delayedSave';
import { registerFlush } from '../shell/flush';
import { whenProjectCloses } from '../stores/projectStore';

export const NOTE_SAVE_DELAY_MS = 500;

export interface NoteState {
  // The project whose notes are held; answers for any other project are dropped.
  projectId: string | null;
  notes: NoteMeta[];
  openNote: NoteMeta | null;
  // The open note's text as last typed.
  content: string;
  // Why the open note's text could not be read; such a note is shown but never written.
  openError: string | null;
  // A panel shows the notes of a project; the returned function is called when it goes away,
  // which sends a waiting save and shows the list again.
  attachPanel: (projectId: string) => () => void;
  openNoteById: (id: string) => void;
  // Reads the open note's text again after it could not be read.
  retryNote: () => void;
  createNote: (title: string) => void;
  renameNote: (id: string, title: string) => void;
  deleteNote: (id: string) => void;
  // The editor's whole new text; saved after a pause in typing.
  editContent: (text: string) => void;
  // Sends a waiting save now, also one that failed before; settles when it is answered.
  saveNote: () => Promise<void>;
  // Sends a waiting save and shows the list again.
  closeNote: () => void;
}

export const initialNoteState = {
  projectId: null as string | null,
  notes: [] as NoteMeta[],
  openNote: null as NoteMeta | null,
  content: '',
  openError: null as string | null,
};

const logFailure = (reason: unknown) => console.error('[notes]', String(reason));

// Only the latest list asked for is installed.
let listRequest = 0;
// Only the latest read of a note's text is installed, so a note clicked earlier but answered
// later never replaces the one asked for since.
let noteRequest = 0;

// The open note's text as the store holds it at this moment.
function sendSave(): Promise<boolean> | undefined {
  const { projectId, openNote, content, openError } = useNoteStore.getState();
  // A note whose text could not be read holds no text of its own: a save would replace the file.
  if (projectId === null || openNote === null || openError !== null) return undefined;
  return notesApi.save(projectId, openNote.id, content).then(
    () => true,
    (reason: unknown) => {
      logFailure(reason);
      return false;
    },
  );
}

// The open note's typed text, until a save of it is written.
const textSave = delayedSave(NOTE_SAVE_DELAY_MS, sendSave);
registerFlush(textSave.flush);

export const useNoteStore = create<NoteState>()((set, get) => {
  const shown = (projectId: string) => get().projectId === projectId;

  const list = (projectId: string) => {
    const request = ++listRequest;
    notesApi.list(projectId).then((notes) => {
      if (request === listRequest && shown(projectId)) set({ notes });
    }, logFailure);
  };

  // `again`: a read of the note on show, installed only while it still is.
  const read = (id: string, again: boolean) => {
    const { projectId } = get();
    if (projectId === null) return;
    const request = ++noteRequest;
    const install = (content: string, openError: string | null) => {
      if (request !== noteRequest || !shown(projectId)) return;
      if (again && get().openNote?.id !== id) return;
      const meta = get().notes.find((note) => note.id === id) ?? null;
      if (meta === null) return;
      void textSave.leave();
      set({ openNote: meta, content, openError });
    };
    notesApi.getContent(projectId, id).then(
      (text) => install(text, null),
      (reason: unknown) => {
        logFailure(reason);
        install('', String(reason));
      },
    );
  };

  const close = () => {
    void textSave.leave();
    set({ openNote: null, content: '', openError: null });
  };

  return {
    ...initialNoteState,
    attachPanel: (projectId) => {
      // A panel for another project starts from its list; one for the same project shows what
      // the other arrangement's panel does (a panel going away has closed the note already).
      if (!shown(projectId)) {
        close();
        set({ projectId, notes: [] });
      }
      list(projectId);
      let attached = true;
      return () => {
        if (!attached) return;
        attached = false;
        close();
      };
    },
    openNoteById: (id) => read(id, false),
    retryNote: () => {
      const { openNote, openError } = get();
      // The reason stays on show until the answer: an empty editor would take the file's place.
      if (openNote !== null && openError !== null) read(openNote.id, true);
    },
    createNote: (title) => {
      const { projectId } = get();
      if (projectId === null) return;
      notesApi
        .create(projectId, title)
        .then(async (meta) => {
          if (!shown(projectId)) return;
          set({ notes: [meta, ...get().notes] });
          const request = ++noteRequest;
          const text = await notesApi.getContent(projectId, meta.id);
          if (request !== noteRequest || !shown(projectId)) return;
          void textSave.leave();
          set({ openNote: meta, content: text, openError: null });
        })
        .catch(logFailure);
    },
    renameNote: (id, title) => {
      const { projectId } = get();
      if (projectId === null) return;
      notesApi.rename(projectId, id, title).then((meta) => {
        if (!shown(projectId)) return;
        const { notes, openNote } = get();
        set({
          notes: notes.map((note) => (note.id === id ? meta : note)),
          openNote: openNote !== null && openNote.id === id ? meta : openNote,
        });
      }, logFailure);
    },
    deleteNote: (id) => {
      const { projectId } = get();
      if (projectId === null) return;
      notesApi.delete(projectId, id).then(() => {
        if (shown(projectId)) set({ notes: get().notes.filter((note) => note.id !== id) });
      }, logFailure);
    },
    editContent: (text) => {
      const { openNote, content, openError } = get();
      // A second editor showing the same note reports the text it was handed back.
      if (openNote === null || openError !== null || text === content) return;
      set({ content: text });
      textSave.schedule();
    },
    saveNote: textSave.flush,
    closeNote: close,
  };
});

// Test reset: initial fields, no save waiting.
export function resetNoteStore(): void {
  textSave.reset();
  listRequest = 0;
  noteRequest += 1;
  useNoteStore.setState(initialNoteState);
}

whenProjectCloses(() => {
  void textSave.leave();
  // A list or a text still on its way belongs to the closed project.
  listRequest += 1;
  noteRequest += 1;
  useNoteStore.setState(initialNoteState);
});
