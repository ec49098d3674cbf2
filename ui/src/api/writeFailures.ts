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

// Whether a project or pattern was deleted in this run: known, or waiting for the answer of the
// delete on its way. A write still on its way to a deleted one fails on the native side, and that
// is no news to the user; a refused delete leaves the thing as it was, so its writes count.
type Deleted = boolean | Promise<boolean>;
const deletedProjects = new Map<string, Deleted>();
const deletedPatterns = new Map<string, Deleted>();

// The writes sent while the window's closing flush runs, each settling to whether the notice
// showed its failure; null when the window is not closing.
let closingWrites: Promise<boolean>[] | null = null;
// The window has already stayed open once to show a failure made while closing.
let closeHeld = false;

export function onWriteFailure(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

// Back to a freshly loaded page (tests).
export function resetWriteFailures(): void {
  deletedProjects.clear();
  deletedPatterns.clear();
  closingWrites = null;
  closeHeld = false;
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

function projectOf(args: InvokeArgs): string | undefined {
  return text(args.projectId) ?? text((args.project as { id?: unknown } | undefined)?.id);
}

function patternOf(args: InvokeArgs): string | undefined {
  return text(args.patternId) ?? text((args.annotation as { pattern_id?: unknown } | undefined)?.pattern_id);
}

// Marks a delete as it leaves: its target counts as deleted once the native side says so.
// Answers whether the target was deleted before it.
function markDelete(marks: Map<string, Deleted>, id: string, call: Promise<unknown>): Deleted {
  const before = marks.get(id) ?? false;
  const outcome = call.then(
    () => true,
    () => before,
  );
  marks.set(id, outcome);
  void outcome.then((deleted) => {
    if (marks.get(id) === outcome) marks.set(id, deleted);
  });
  return before;
}

const markOf = (marks: Map<string, Deleted>, id: string | undefined): Deleted =>
  id === undefined ? false : (marks.get(id) ?? false);

function anyDeleted(states: Deleted[]): Deleted {
  if (states.includes(true)) return true;
  const waiting = states.filter((state): state is Promise<boolean> => state instanceof Promise);
  return waiting.length === 0 ? false : Promise.all(waiting).then((answers) => answers.includes(true));
}

// Whether the write's target was deleted in this run, asked when it fails. A delete counts only an
// earlier delete of its target: its own failure means the thing is still there.
function targetDeleted(command: string, args: InvokeArgs, call: Promise<unknown>): () => Deleted {
  const project = projectOf(args);
  const pattern = patternOf(args);
  if (command === 'delete_project' && project !== undefined) {
    const before = markDelete(deletedProjects, project, call);
    return () => before;
  }
  if (command === 'delete_pattern' && pattern !== undefined) {
    const before = markDelete(deletedPatterns, pattern, call);
    return () => before;
  }
  return () => anyDeleted([markOf(deletedProjects, project), markOf(deletedPatterns, pattern)]);
}

function tell(reason: unknown): true {
  const shown = String(reason);
  for (const listener of [...listeners]) listener(shown);
  return true;
}

// Settles to whether the notice showed the call's failure; decided as soon as the failure is in
// unless a delete of its target is still on its way.
function report(command: string, args: InvokeArgs, call: Promise<unknown>, shownByCaller: boolean): Promise<boolean> {
  const deleted = targetDeleted(command, args, call);
  if (shownByCaller) return Promise.resolve(false);
  return call.then(
    () => false,
    (reason: unknown) => {
      const known = deleted();
      if (typeof known === 'boolean') return !known && tell(reason);
      return known.then((isDeleted) => !isDeleted && tell(reason));
    },
  );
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
  const shown = report(command, args, call, shownByCaller);
  closingWrites?.push(shown);
}

// Runs the window's closing flush and answers whether the window is to stay open: a write sent by
// the flush failed and the notice shows it. That holds the window once; the next close goes
// through, since the user has been told.
export async function holdCloseOnFailure(flush: () => Promise<void>): Promise<boolean> {
  const sent: Promise<boolean>[] = [];
  closingWrites = sent;
  try {
    await flush();
  } finally {
    if (closingWrites === sent) closingWrites = null;
  }
  const failed = (await Promise.all(sent)).includes(true);
  if (!failed || closeHeld) return false;
  closeHeld = true;
  return true;
}
