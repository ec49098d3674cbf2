// An in-memory model of the native note commands for page tests: same records, same order
// (newest `updated_at` first), same error texts. A text file that is there but cannot be read
// fails the read, and so does any read in a project that isn't there; only a missing file of a
// project that is there reads as empty.

import type { NoteMeta } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';

export interface FakeNotes {
  handlers: Record<string, FakeHandler>;
  // The stored text of a note (the bytes as seeded, until a save), or undefined when it has no
  // text file.
  text(projectId: string, noteId: string): NoteFile | undefined;
  // The text file changed on disk by someone else: new contents, or a file the system refuses.
  writeFile(projectId: string, noteId: string, file: NoteFile): void;
  refuseFile(projectId: string, noteId: string, message: string): void;
}

export function makeNote(id: string, title: string, updated = '2026-01-01T00:00:00+00:00'): NoteMeta {
  return { version: 1, id, title, created_at: updated, updated_at: updated };
}

// A text file as text, or as raw bytes (which need not be UTF-8).
export type NoteFile = string | Uint8Array;

export const NOT_UTF8 = "IO error: the note's file is not UTF-8 text";

export interface SeededProject {
  notes?: NoteMeta[];
  // Text files of the notes that have one.
  texts?: Record<string, NoteFile>;
  // Text files the system refuses to read, with its message, e.g. "Permission denied (os error 13)".
  unreadable?: Record<string, string>;
}

interface Folder {
  metas: Map<string, NoteMeta>;
  files: Map<string, NoteFile>;
  refused: Map<string, string>;
}

function readText(file: NoteFile): string {
  if (typeof file === 'string') return file;
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(file);
  } catch {
    throw NOT_UTF8;
  }
}

let counter = 0;

// The notes folders of a workspace's projects; a project not seeded has none yet, and does not
// exist: a note is created only in a seeded project, as the native side needs its project.json.
export function createFakeNotes(projects: Record<string, SeededProject> = {}): FakeNotes {
  const existing = new Set(Object.keys(projects));
  const folders = new Map<string, Folder>();
  for (const [id, seed] of Object.entries(projects)) {
    folders.set(id, {
      metas: new Map((seed.notes ?? []).map((n) => [n.id, { ...n }])),
      files: new Map(Object.entries(seed.texts ?? {})),
      refused: new Map(Object.entries(seed.unreadable ?? {})),
    });
  }
  const folder = (args: Record<string, unknown>): Folder => {
    const id = args.projectId as string;
    if (!folders.has(id)) folders.set(id, { metas: new Map(), files: new Map(), refused: new Map() });
    return folders.get(id)!;
  };
  let clock = 0;
  const now = () => {
    clock += 1;
    return new Date(Date.UTC(2026, 5, 1) + clock * 1000).toISOString().replace('Z', '+00:00');
  };

  const handlers: Record<string, FakeHandler> = {
    list_notes: (args) =>
      [...folder(args).metas.values()].sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0)),
    get_note_content: (args) => {
      // A project that isn't there has no note never saved: its text may be where its folder went.
      if (!existing.has(args.projectId as string)) throw `Not found: ${args.projectId as string}`;
      const id = args.noteId as string;
      const refused = folder(args).refused.get(id);
      if (refused !== undefined) throw `IO error: ${refused}`;
      const file = folder(args).files.get(id);
      return file === undefined ? '' : readText(file);
    },
    create_note: (args) => {
      if (!existing.has(args.projectId as string)) throw `Not found: ${args.projectId as string}`;
      counter += 1;
      const stamp = now();
      const meta: NoteMeta = {
        version: 1,
        id: `00000000-0000-4000-9000-${String(counter).padStart(12, '0')}`,
        title: args.title as string,
        created_at: stamp,
        updated_at: stamp,
      };
      folder(args).metas.set(meta.id, meta);
      folder(args).files.set(meta.id, '');
      return meta;
    },
    save_note: (args) => {
      folder(args).refused.delete(args.noteId as string);
      folder(args).files.set(args.noteId as string, args.content as string);
      const meta = folder(args).metas.get(args.noteId as string);
      if (meta) meta.updated_at = now();
      return null;
    },
    rename_note: (args) => {
      const meta = folder(args).metas.get(args.noteId as string);
      if (!meta) throw `Not found: ${args.noteId as string}`;
      meta.title = args.title as string;
      meta.updated_at = now();
      return { ...meta };
    },
    delete_note: (args) => {
      folder(args).metas.delete(args.noteId as string);
      folder(args).files.delete(args.noteId as string);
      folder(args).refused.delete(args.noteId as string);
      return null;
    },
  };

  return {
    handlers,
    text: (projectId, noteId) => folders.get(projectId)?.files.get(noteId),
    writeFile: (projectId, noteId, file) => {
      const { files, refused } = folder({ projectId });
      refused.delete(noteId);
      files.set(noteId, file);
    },
    refuseFile: (projectId, noteId, message) => {
      folder({ projectId }).refused.set(noteId, message);
    },
  };
}
