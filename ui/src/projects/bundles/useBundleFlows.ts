import { useCallback, useRef, useState } from 'react';
import { isAndroid } from '../../platform';
import { useProjectStore } from '../../stores/projectStore';
import { open } from '../../shell/dialog';
import { readFile } from '../../shell/fs';
import type { ConflictResult } from './ImportConflictDialog';

const zipFilter = [{ name: 'ZIP Archive', extensions: ['zip'] }];

// The project list's import flow: a first call, then re-calls with the ids the user lets it
// overwrite until no conflict is left or the user keeps the rest. One import asks about each
// project at most once.
export function useProjectImport() {
  const importProject = useProjectStore((s) => s.importBundle);
  const loadProjects = useProjectStore((s) => s.loadProjects);
  const [importing, setImporting] = useState(false);
  const [conflict, setConflict] = useState<ConflictResult | null>(null);
  // The last import's failure, shown where the import was started until the next one.
  const [failure, setFailure] = useState<string | null>(null);
  // On Android the page holds the picked bundle between the first call and the re-calls.
  const pendingBundleBytes = useRef<number[] | null>(null);
  // What the import under way has settled: the projects it wrote and the conflicts the user
  // answered, overwritten or kept. A re-call reports them all as conflicts again.
  const decided = useRef(new Set<string>());

  const importBundle = useCallback(
    async (filePath: string | null = null, overwriteIds: string[] = [], bytes?: number[]) => {
      setImporting(true);
      setFailure(null);
      let conflictShown = false;
      try {
        let send = bytes ?? pendingBundleBytes.current;
        if (isAndroid && send === null && filePath === null) {
          const picked = await open({ filters: zipFilter });
          const path = Array.isArray(picked) ? (picked[0] ?? null) : picked;
          if (path === null) return;
          send = Array.from(await readFile(path));
          pendingBundleBytes.current = send;
        }
        const result = await importProject(filePath, overwriteIds, send ?? null);
        if (result === null) return;
        if (result.type === 'conflict') {
          const open = result.conflicts.filter((c) => !decided.current.has(c.project_id));
          for (const id of result.imported) decided.current.add(id);
          if (open.length > 0) {
            conflictShown = true;
            setConflict({ ...result, conflicts: open });
            return;
          }
          // Nothing left to ask: the import ends as a success does.
          await loadProjects();
        }
      } catch (reason) {
        console.error('Import failed:', reason);
        setFailure(`Import failed: ${String(reason)}`);
      } finally {
        if (!conflictShown) {
          pendingBundleBytes.current = null;
          decided.current.clear();
        }
        setImporting(false);
      }
    },
    [importProject, loadProjects],
  );

  const overwrite = useCallback(
    (ids: string[]) => {
      const path = isAndroid || conflict === null ? null : conflict.file_path;
      for (const c of conflict?.conflicts ?? []) decided.current.add(c.project_id);
      setConflict(null);
      void importBundle(path, ids);
    },
    [conflict, importBundle],
  );

  const keepAllExisting = useCallback(() => {
    pendingBundleBytes.current = null;
    decided.current.clear();
    setConflict(null);
    void loadProjects();
  }, [loadProjects]);

  return { importing, conflict, failure, importBundle, overwrite, keepAllExisting };
}

export function useExportAll() {
  const exportAllProjects = useProjectStore((s) => s.exportAll);
  const [exporting, setExporting] = useState(false);
  const exportAll = useCallback(async () => {
    setExporting(true);
    try {
      const path = await exportAllProjects();
      window.alert(`Saved to: ${path}`);
    } catch (reason) {
      window.alert(`Export failed: ${String(reason)}`);
    } finally {
      setExporting(false);
    }
  }, [exportAllProjects]);
  return { exporting, exportAll };
}
