// The native bundle commands as the page tests use them: bundle files by path, each holding the
// projects it carries, imported into the workspace's projects with the native conflict rules, and
// written by the exports. File dialogs answer from one queue, as the native dialogs do.

import type { ConflictInfo, ImportResult } from '../../../api/types';
import type { FakeHandler } from '../../../shell/testing/fakeBridge';
import { checkId } from '../../../testing/nativeRules';

// On disk, a project whose project.json can't be read holds what could be read of it: an empty
// title and time stamp when nothing could.
export interface BundleProject {
  id: string;
  title: string;
  updated_at: string;
}

// A single-project bundle is one project; an all-projects bundle a list.
export type BundleFile = BundleProject | BundleProject[];

const MISSING_FILE = 'IO error: No such file or directory (os error 2)';

export function createFakeBundles(options: {
  onDisk: BundleProject[];
  files?: Record<string, BundleFile>;
  // The native file dialogs' answers in turn; null: dismissed.
  picks?: (string | null)[];
  // The bytes of a bundle the page may send, and what they hold; other bytes are no archive.
  sentBytes?: { bytes: number[]; file: BundleFile };
}) {
  const onDisk = new Map(options.onDisk.map((project) => [project.id, { ...project }]));
  const files = options.files ?? {};
  const picks = options.picks ?? [];

  const conflictOf = (incoming: BundleProject): ConflictInfo => {
    const existing = onDisk.get(incoming.id)!;
    return {
      project_id: incoming.id,
      existing_title: existing.title,
      existing_updated_at: existing.updated_at,
      incoming_title: incoming.title,
      incoming_updated_at: incoming.updated_at,
    };
  };

  const handlers: Record<string, FakeHandler> = {
    import_project: (args) => {
      const { filePath, fileBytes, overwriteIds } = args as { filePath?: string | null; fileBytes?: number[] | null; overwriteIds: string[] };
      let path = '';
      let file: BundleFile | undefined;
      if (fileBytes != null) {
        const known = options.sentBytes;
        if (!known || known.bytes.length !== fileBytes.length || known.bytes.some((b, i) => b !== fileBytes[i])) {
          throw 'ZIP error: Not a zip archive';
        }
        file = known.file;
      } else {
        const chosen = filePath ?? picks.shift() ?? null;
        if (chosen === null) return null;
        path = chosen;
        file = files[chosen];
        if (!file) throw MISSING_FILE;
      }
      const blocked = (project: BundleProject) => onDisk.has(checkId(project.id)) && !overwriteIds.includes(project.id);
      const write = (project: BundleProject) => onDisk.set(project.id, { ...project });
      if (!Array.isArray(file)) {
        if (blocked(file)) return { type: 'conflict', file_path: path, imported: [], conflicts: [conflictOf(file)] } satisfies ImportResult;
        write(file);
        return { type: 'success', imported: [file.id] } satisfies ImportResult;
      }
      // Every conflict is found before anything is written.
      const conflicts = file.filter(blocked).map(conflictOf);
      const imported = file
        .filter((project) => !conflicts.some((c) => c.project_id === project.id))
        .map((project) => project.id);
      for (const project of file) if (imported.includes(project.id)) write(project);
      return (conflicts.length === 0
        ? { type: 'success', imported }
        : { type: 'conflict', file_path: path, imported, conflicts }) satisfies ImportResult;
    },
    export_project: (args) => {
      const project = onDisk.get(checkId(args.projectId as string));
      if (!project) throw MISSING_FILE;
      const chosen = picks.shift() ?? null;
      if (chosen === null) throw 'Cancelled';
      files[chosen] = { ...project };
      return chosen;
    },
    export_all_projects: () => {
      const chosen = picks.shift() ?? null;
      if (chosen === null) throw 'Cancelled';
      files[chosen] = [...onDisk.values()].map((project) => ({ ...project }));
      return chosen;
    },
  };
  return { handlers, files, projectIds: () => [...onDisk.keys()], project: (id: string) => onDisk.get(id) };
}
