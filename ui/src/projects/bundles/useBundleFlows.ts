import { useCallback, useRef, useState } from 'react';
import { isAndroid } from '../../platform';
import { useProjectStore } from '../../stores/projectStore';
import { open } from '../../shell/dialog';
import { readFile } from '../../shell/fs';
import type { ConflictResult } from './ImportConflictDialog';

const zipFilter = [{ name: 'ZIP Archive', extensions: ['zip'] }];

// One import under way: the projects it has settled (written, or answered in the dialog,
// overwritten or kept), which a re-call reports as conflicts again, and on Android the bundle
// picked for it, sent again with each re-call.
interface ImportRun {
  decided: Set<string>;
  bytes: number[] | null;
}

// The project list's import flow: a first call, then re-calls with the ids the user lets it
// overwrite until no conflict is left or the user keeps the rest. One import runs at a time,
// from its first call until it ends, the dialog's time included, and it asks about each project
// at most once.
export function useProjectImport() {
  const importProject = useProjectStore((s) => s.importBundle);
  const loadProjects = useProjectStore((s) => s.loadProjects);
  const [importing, setImporting] = useState(false);
  const [conflict, setConflict] = useState<ConflictResult | null>(null);
  // The last import's failure, shown where the import was started until the next one.
  const [failure, setFailure] = useState<string | null>(null);
  const running = useRef<ImportRun | null>(null);

  // Ends the import; unless nothing was picked, the list then shows whatever it wrote.
  const finish = useCallback(
    async (run: ImportRun, refresh: boolean) => {
      if (running.current !== run) return;
      if (refresh) await loadProjects();
      running.current = null;
      setImporting(false);
    },
    [loadProjects],
  );

  const call = useCallback(
    async (run: ImportRun, filePath: string | null, overwriteIds: string[], first: boolean) => {
      let asking = false;
      let nothingPicked = false;
      try {
        let send = run.bytes;
        if (isAndroid && send === null && filePath === null) {
          const picked = await open({ filters: zipFilter });
          const path = Array.isArray(picked) ? (picked[0] ?? null) : picked;
          if (path === null) {
            nothingPicked = true;
            return;
          }
          send = Array.from(await readFile(path));
          run.bytes = send;
        }
        const result = await importProject(filePath, overwriteIds, send);
        if (result === null) {
          nothingPicked = true;
          return;
        }
        if (result.type === 'conflict') {
          const toAsk = result.conflicts.filter((c) => !run.decided.has(c.project_id));
          for (const id of result.imported) run.decided.add(id);
          if (toAsk.length > 0) {
            asking = true;
            setConflict({ ...result, conflicts: toAsk });
          }
          // Nothing left to ask: the import ends as a success does.
        }
      } catch (reason) {
        console.error('Import failed:', reason);
        setFailure(`Import failed: ${String(reason)}`);
      } finally {
        if (!asking) await finish(run, !(first && nothingPicked));
      }
    },
    [importProject, finish],
  );

  // The "Import" button: a new import, with nothing decided, unless one is under way.
  const importBundle = useCallback(async () => {
    if (running.current !== null) return;
    const run: ImportRun = { decided: new Set(), bytes: null };
    running.current = run;
    setImporting(true);
    setFailure(null);
    await call(run, null, [], true);
  }, [call]);

  const overwrite = useCallback(
    (ids: string[]) => {
      const run = running.current;
      if (run === null || conflict === null) return;
      const path = isAndroid ? null : conflict.file_path;
      for (const c of conflict.conflicts) run.decided.add(c.project_id);
      setConflict(null);
      void call(run, path, ids, false);
    },
    [conflict, call],
  );

  const keepAllExisting = useCallback(() => {
    const run = running.current;
    setConflict(null);
    if (run !== null) void finish(run, true);
  }, [finish]);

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
