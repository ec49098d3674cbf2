// Writes whose failure no view shows: the command client tells each one to the listeners (the
// window's "Not saved" / "Not deleted" notice), so that a change the native side could not keep
// is never taken for a kept one. Flows that show their own failures (the workspace chooser, new
// project, the imports, the exports) and reads are not among them.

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

// What the failed write was to do: a refused project or pattern delete left it whole, so the
// notice says it was not deleted rather than not saved.
export type FailedAction = 'save' | 'delete';

type Listener = (text: string, action: FailedAction) => void;
const listeners = new Set<Listener>();

// Whether a project or pattern was deleted in this run: known, or waiting for an answer (of the
// delete on its way, or of a pattern list that may show it back). A write still on its way to a
// deleted one fails on the native side, and that is no news to the user; a refused delete leaves
// the thing as it was, so its writes count. Each delete gets a mark of its own, so that an answer
// meant for an earlier one never settles a later one.
type Deleted = boolean | Promise<boolean>;
interface Mark {
  deleted: Deleted;
}
const deletedProjects = new Map<string, Mark>();
const deletedPatterns = new Map<string, Mark>();

// A watched write, known by what it sent; it settles to whether the notice showed its failure.
interface ClosingWrite {
  command: string;
  sent: string;
  shown: Promise<boolean>;
}

// The watched writes still on their way: a close waits for them as for the writes its own flush
// sends, and counts them as its own.
const writesOnTheirWay = new Set<ClosingWrite>();
// The writes sent while the closing flush runs; null when the window is not closing.
let closingWrites: ClosingWrite[] | null = null;
// What the last close sent, when it kept the window open and the knitter has done nothing since:
// closing again at once goes through, so a write that keeps failing can't keep the window open.
// Null once the knitter goes on (closes the notice, sends anything but a read or a write the page
// makes by itself, or changes something that the next closing flush sends).
let heldClose: ReadonlySet<string> | null = null;

export function onWriteFailure(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

// Back to a freshly loaded page (tests).
export function resetWriteFailures(): void {
  deletedProjects.clear();
  deletedPatterns.clear();
  writesOnTheirWay.clear();
  closingWrites = null;
  heldClose = null;
}

// The knitter closed the notice: a close after that is held again if its writes fail.
export function noticeClosed(): void {
  heldClose = null;
}

const isRead = (command: string) => /^(get|list)_/.test(command) || command === 'render_pdf_page';

// The viewing position is saved by the page itself, whenever the page moves under it (a notice
// pushing it down, a window resized): never a sign of the knitter going on.
const bySelf = (command: string) => command === 'save_pattern_position';

// What a write changes: its record less the time of sending, which a record sent again unchanged
// carries anew.
const whatChanges = (command: string, args: InvokeArgs) =>
  `${command} ${JSON.stringify(args, (key, value: unknown) => (key === 'updated_at' ? undefined : value))}`;

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

// A project delete the native side refuses because the folder is gone already (removed outside
// the app): the project is as deleted as a delete that went through would leave it.
export function isProjectGone(projectId: string, reason: unknown): boolean {
  return String(reason) === `Not found: ${projectId}`;
}

// Whether a pattern deleted in this run may still come back (by an import).
export function patternsDeletedInRun(): boolean {
  return [...deletedPatterns.values()].some((mark) => mark.deleted !== false);
}

function projectOf(args: InvokeArgs): string | undefined {
  return text(args.projectId) ?? text((args.project as { id?: unknown } | undefined)?.id);
}

function patternOf(args: InvokeArgs): string | undefined {
  return text(args.patternId) ?? text((args.annotation as { pattern_id?: unknown } | undefined)?.pattern_id);
}

// Settles the mark to what `answer` tells, holding it as waiting until then.
function settle(mark: Mark, answer: Promise<boolean>): void {
  mark.deleted = answer;
  void answer.then((deleted) => {
    if (mark.deleted === answer) mark.deleted = deleted;
  });
}

// Marks a delete as it leaves: its target counts as deleted once the native side says so (or
// says it was gone already). Answers whether the target was deleted before it.
function markDelete(marks: Map<string, Mark>, id: string, call: Promise<unknown>, gone: (reason: unknown) => boolean): Deleted {
  const before = marks.get(id)?.deleted ?? false;
  const mark: Mark = { deleted: before };
  marks.set(id, mark);
  settle(
    mark,
    call.then(
      () => true,
      (reason: unknown) => gone(reason) || before,
    ),
  );
  return before;
}

const markOf = (marks: Map<string, Mark>, id: string | undefined): Deleted =>
  id === undefined ? false : (marks.get(id)?.deleted ?? false);

// A pattern list asked for once a pattern's delete went through shows it only if an import has
// brought it back; until the list answers, whether it is deleted waits for it. A list asked for
// while a delete is on its way may predate the delete, and tells nothing about it.
function watchPatternList(call: Promise<unknown>): void {
  const known = [...deletedPatterns].filter(([, mark]) => mark.deleted === true);
  if (known.length === 0) return;
  const listed = call.then(
    (patterns) => new Set(((patterns as Array<{ id?: unknown }> | null) ?? []).map((pattern) => pattern.id)),
    () => new Set<unknown>(),
  );
  for (const [id, mark] of known) settle(mark, listed.then((ids) => !ids.has(id)));
}

function anyDeleted(states: Deleted[]): Deleted {
  if (states.includes(true)) return true;
  const waiting = states.filter((state): state is Promise<boolean> => state instanceof Promise);
  return waiting.length === 0 ? false : Promise.all(waiting).then((answers) => answers.includes(true));
}

// Whether the write's target was deleted in this run, asked with its failure. A delete counts
// only an earlier delete of its target: its own failure means the thing is still there, unless
// it says the project was gone already.
function targetDeleted(command: string, args: InvokeArgs, call: Promise<unknown>): (reason: unknown) => Deleted {
  const project = projectOf(args);
  const pattern = patternOf(args);
  if (command === 'delete_project' && project !== undefined) {
    const gone = (reason: unknown) => isProjectGone(project, reason);
    const before = markDelete(deletedProjects, project, call, gone);
    return (reason) => gone(reason) || before;
  }
  if (command === 'delete_pattern' && pattern !== undefined) {
    const before = markDelete(deletedPatterns, pattern, call, () => false);
    return () => before;
  }
  return () => anyDeleted([markOf(deletedProjects, project), markOf(deletedPatterns, pattern)]);
}

const deletes: ReadonlySet<string> = new Set(['delete_project', 'delete_pattern']);

function tell(command: string, reason: unknown): true {
  const shown = String(reason);
  const action: FailedAction = deletes.has(command) ? 'delete' : 'save';
  for (const listener of [...listeners]) listener(shown, action);
  return true;
}

// Settles to whether the notice showed the call's failure; decided as soon as the failure is in
// unless a delete of its target, a pattern list, or the caller is still to answer.
function report(
  command: string,
  args: InvokeArgs,
  call: Promise<unknown>,
  shownByCaller: boolean | Promise<boolean>,
): Promise<boolean> {
  const deleted = targetDeleted(command, args, call);
  if (shownByCaller === true) return Promise.resolve(false);
  const decide = (reason: unknown): boolean | Promise<boolean> => {
    const known = deleted(reason);
    if (typeof known === 'boolean') return !known && tell(command, reason);
    return known.then((isDeleted) => !isDeleted && tell(command, reason));
  };
  return call.then(
    () => false,
    (reason: unknown) =>
      shownByCaller === false ? decide(reason) : shownByCaller.then((shown) => !shown && decide(reason)),
  );
}

// Watches one call as it leaves. `shownByCaller`: the caller shows this failure itself, or a
// promise of whether it does, for a caller that knows only later.
export function watchCall(
  command: string,
  args: InvokeArgs,
  call: Promise<unknown>,
  shownByCaller: boolean | Promise<boolean>,
): void {
  if (closingWrites === null && !isRead(command) && !bySelf(command)) heldClose = null;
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
  if (command === 'list_patterns') {
    watchPatternList(call);
    return;
  }
  if (!reportedWrites.has(command)) return;
  const write: ClosingWrite = {
    command,
    sent: whatChanges(command, args),
    shown: report(command, args, call, shownByCaller),
  };
  writesOnTheirWay.add(write);
  void write.shown.then(() => writesOnTheirWay.delete(write));
  closingWrites?.push(write);
}

// Runs the window's closing flush and answers whether the window is to stay open: a write sent by
// the flush, or one already on its way, failed and the notice shows it. A close right after one
// that stayed open goes through, since the knitter has been told and done nothing since.
export async function holdCloseOnFailure(flush: () => Promise<void>): Promise<boolean> {
  const onTheirWay = [...writesOnTheirWay];
  const sent: ClosingWrite[] = [];
  closingWrites = sent;
  try {
    await flush();
  } finally {
    if (closingWrites === sent) closingWrites = null;
  }
  const failed = (await Promise.all([...onTheirWay, ...sent].map((write) => write.shown))).includes(true);
  if (!failed) return false;
  const before = heldClose;
  const wentOn = before === null || sent.some((write) => !bySelf(write.command) && !before.has(write.sent));
  if (!wentOn) return false;
  // A write on its way is one this close sends too: its failure leaves the change waiting, and the
  // next close sends it again, which is no sign of the knitter going on.
  heldClose = new Set([...onTheirWay, ...sent].map((write) => write.sent));
  return true;
}
