// Writes whose failure no view shows: the command client tells each one to the listeners (the
// window's "Not saved" notice), so that a change the native side could not keep is never taken
// for a kept one. Flows that show their own failures (the workspace chooser, new project, the
// imports, the exports) and reads are not among them.

import type { InvokeArgs } from '../shell/core';

const reportedWrites: ReadonlySet<string> = new Set([
  'update_workspace_settings',
  'save_custom_themes',
  'update_project',
  'delete_project',
  'touch_project',
  'save_pattern_position',
  'increment_main',
  'increment_subcounter',
  'set_counter_row',
  'reset_counter',
  'add_subcounter',
  'update_subcounter',
  'update_main_counter',
  'delete_subcounter',
  'start_timer',
  'stop_timer',
  'reset_timer',
  'create_note',
  'save_note',
  'rename_note',
  'delete_note',
  'save_annotations',
  'delete_pattern',
]);

type Listener = (text: string) => void;
const listeners = new Set<Listener>();

// Projects and patterns the user deleted in this run, from the moment the delete is sent: a write
// still on its way to one of them fails on the native side, and that is no news to the user.
const deletedProjects = new Set<string>();
const deletedPatterns = new Set<string>();

export function onWriteFailure(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

// Back to a freshly loaded page (tests).
export function forgetDeletions(): void {
  deletedProjects.clear();
  deletedPatterns.clear();
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

function projectOf(args: InvokeArgs): string | undefined {
  return text(args.projectId) ?? text((args.project as { id?: unknown } | undefined)?.id);
}

function patternOf(args: InvokeArgs): string | undefined {
  return text(args.patternId) ?? text((args.annotation as { pattern_id?: unknown } | undefined)?.pattern_id);
}

// Whether the write's target was deleted in this run, asked when it fails. A delete marks its
// target as it leaves and counts only an earlier delete of it: its own failure means the thing is
// still there.
function targetDeleted(command: string, args: InvokeArgs): () => boolean {
  const project = projectOf(args);
  const pattern = patternOf(args);
  const marks = command === 'delete_project' ? deletedProjects : command === 'delete_pattern' ? deletedPatterns : null;
  const id = marks === deletedProjects ? project : pattern;
  if (marks !== null && id !== undefined) {
    const before = marks.has(id);
    marks.add(id);
    return () => before;
  }
  return () =>
    (project !== undefined && deletedProjects.has(project)) || (pattern !== undefined && deletedPatterns.has(pattern));
}

// Watches one call as it leaves. `shownByCaller`: the caller shows this failure itself.
export function watchCall(command: string, args: InvokeArgs, call: Promise<unknown>, shownByCaller: boolean): void {
  if (command === 'import_project') {
    // A project brought back by an import is no longer a deleted one.
    call.then(
      (result) => {
        for (const id of (result as { imported?: string[] } | null)?.imported ?? []) deletedProjects.delete(id);
      },
      () => undefined,
    );
    return;
  }
  if (!reportedWrites.has(command)) return;
  const deleted = targetDeleted(command, args);
  if (shownByCaller) return;
  call.then(undefined, (reason: unknown) => {
    if (deleted()) return;
    const shown = String(reason);
    for (const listener of [...listeners]) listener(shown);
  });
}
