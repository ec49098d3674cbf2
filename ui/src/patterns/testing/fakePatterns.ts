// The native pattern library as the page tests use it: patterns with their file bytes, imported
// through the file dialog or from bytes, listed newest first, handed out as data URIs and deleted,
// as the native commands do.

import type { PatternMeta } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';
import { checkId, nowText } from '../../testing/nativeRules';

export interface StoredPattern {
  meta: PatternMeta;
  bytes: number[];
}

const MISSING_FILE = 'IO error: No such file or directory (os error 2)';

// The text after the last "." of a name whose "." is not its first character; null without one.
function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : null;
}

function typeOfExtension(extension: string | null): PatternMeta['file_type'] | null {
  const lower = (extension ?? '').toLowerCase();
  if (lower === 'pdf') return 'pdf';
  return lower === 'png' || lower === 'jpg' || lower === 'jpeg' ? 'image' : null;
}

// The type the first bytes show, and the extension a name without one gets for it.
function typeOfContent(bytes: number[]): { type: PatternMeta['file_type']; extension: string } | null {
  const starts = (...head: number[]) => bytes.length >= head.length && head.every((b, i) => bytes[i] === b);
  if (bytes.length >= 4 && starts(0x25, 0x50, 0x44, 0x46)) return { type: 'pdf', extension: 'pdf' };
  if (bytes.length >= 4 && starts(0x89, 0x50, 0x4e, 0x47)) return { type: 'image', extension: 'png' };
  if (starts(0xff, 0xd8, 0xff)) return { type: 'image', extension: 'jpg' };
  return null;
}

function mimeOf(filename: string): string {
  const lower = (extensionOf(filename) ?? '').toLowerCase();
  if (lower === 'jpg' || lower === 'jpeg') return 'image/jpeg';
  return lower === 'png' ? 'image/png' : 'application/octet-stream';
}

// A file the native open dialog can pick: its bytes and, for a PDF, the page count the native
// side reads from it (null: it could not count them).
export interface PickableFile {
  bytes: number[];
  pageCount?: number | null;
}

export function createFakePatterns(
  initial: StoredPattern[] = [],
  dialog: { files?: Record<string, PickableFile>; picks?: (string | null)[] } = {},
) {
  const patterns = new Map<string, StoredPattern>(initial.map((pattern) => [pattern.meta.id, pattern]));
  const picks = dialog.picks ?? [];
  const add = (fields: Omit<PatternMeta, 'version' | 'id' | 'created_at'>, bytes: number[]): PatternMeta => {
    const meta: PatternMeta = { version: 1, id: crypto.randomUUID(), ...fields, created_at: nowText() };
    patterns.set(meta.id, { meta, bytes: [...bytes] });
    return meta;
  };

  const handlers: Record<string, FakeHandler> = {
    // Newest first; the clock here reads milliseconds only, so of two imports made within one,
    // the later counts as newer.
    list_patterns: () =>
      [...patterns.values()]
        .map((pattern, order) => ({ meta: pattern.meta, order }))
        .sort((a, b) => (a.meta.created_at === b.meta.created_at ? b.order - a.order : a.meta.created_at < b.meta.created_at ? 1 : -1))
        .map(({ meta }) => meta),
    // Trusts the picked name's extension only, and counts a PDF's pages.
    import_pattern: (args) => {
      const chosen = picks.shift() ?? null;
      if (chosen === null) throw 'Not found: No file selected';
      const filename = chosen.slice(chosen.lastIndexOf('/') + 1) || 'pattern';
      const extension = extensionOf(filename);
      const fileType = typeOfExtension(extension);
      if (fileType === null) throw `Not found: Unsupported file type: ${extension ?? ''}`;
      const file = dialog.files?.[chosen];
      if (!file) throw MISSING_FILE;
      const pageCount = fileType === 'pdf' ? (file.pageCount ?? null) : null;
      return add({ title: args.title as string, filename, file_type: fileType, page_count: pageCount }, file.bytes);
    },
    // Looks at the content first, never counts pages, and completes a name without extension.
    import_pattern_data: (args) => {
      const { title, filename, data } = args as { title: string; filename: string; data: number[] };
      checkId(filename);
      const extension = extensionOf(filename);
      const content = typeOfContent(data);
      const fileType = content?.type ?? typeOfExtension(extension);
      if (fileType === null) throw 'Not found: Unsupported file type';
      const stored = extension !== null ? filename : `${filename}.${content!.extension}`;
      return add({ title, filename: stored, file_type: fileType, page_count: null }, data);
    },
    delete_pattern: (args) => {
      patterns.delete(checkId(args.patternId as string));
      return null;
    },
    get_pattern_asset_uri: (args) => {
      const pattern = patterns.get(checkId(args.patternId as string));
      if (!pattern) throw MISSING_FILE;
      return `data:${mimeOf(pattern.meta.filename)};base64,${btoa(String.fromCharCode(...pattern.bytes))}`;
    },
  };
  return { handlers, pattern: (id: string) => patterns.get(id) };
}
