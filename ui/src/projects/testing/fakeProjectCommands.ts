// Page-test model of the project record commands the project screen and details editor use,
// answering with the native side's records and error texts.

import type { Project } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';
import { summaryOf } from '../../testing/fakeNative';

const positionKeys = [
  'last_open_pattern_id',
  'last_open_page',
  'last_open_zoom',
  'last_open_scroll_x',
  'last_open_scroll_y',
] as const;

// Stamps like the native side's: the current time, each one later than the one before.
let lastStamp = 0;
function now(): string {
  lastStamp = Math.max(Date.now(), lastStamp + 1);
  return new Date(lastStamp).toISOString().replace('Z', '+00:00');
}

export function fakeProjectCommands(initial: Project[]) {
  const projects = new Map(initial.map((p) => [p.id, JSON.parse(JSON.stringify(p)) as Project]));
  const find = (id: string, missing: string) => {
    const project = projects.get(id);
    if (!project) throw missing;
    return project;
  };

  const handlers: Record<string, FakeHandler> = {
    list_projects: () =>
      [...projects.values()].sort((a, b) => (a.updated_at < b.updated_at ? 1 : -1)).map(summaryOf),
    get_project: (args) => find(args.projectId as string, `Not found: ${args.projectId as string}`),
    // A project that is gone is never written again.
    touch_project: (args) => {
      find(args.projectId as string, `Not found: ${args.projectId as string}`).updated_at = now();
      return null;
    },
    update_project: (args) => {
      const sent = args.project as Project;
      const stored = find(sent.id, `Not found: ${sent.id}`);
      const next: Project = { ...sent, updated_at: now() };
      // The stored viewing position always wins over the page's copy.
      for (const key of positionKeys) (next as unknown as Record<string, unknown>)[key] = stored[key];
      projects.set(sent.id, next);
      return null;
    },
    delete_project: (args) => {
      const id = args.projectId as string;
      if (!projects.delete(id)) throw `Not found: ${id}`;
      return null;
    },
    list_all_tags: () => [...new Set([...projects.values()].flatMap((p) => p.tags))].sort(),
  };

  return {
    handlers,
    project: (id: string) => projects.get(id),
    // The project's folder removed outside the app (a sync tool).
    remove: (id: string) => void projects.delete(id),
  };
}
