// An in-memory model of the native workspace and project commands for page tests. It answers
// like the native side (same records, same error texts); the contract test replays its
// scenarios against the headless command runner so the two cannot drift apart.

import type { CustomTheme, Project, ProjectSummary, WorkspaceSettings } from '../api/types';
import type { FakeHandler } from '../shell/testing/fakeBridge';

interface WorkspaceFile {
  theme: string;
  last_open_project_id: string | null;
  portrait_counters_bottom: boolean;
  custom_themes: CustomTheme[];
}

export interface FakeNativeOptions {
  // The folder already chosen in this run (a page reload), or null for a fresh start.
  path?: string | null;
  // Answers of the folder dialog, in order: a path, or null for a dismissed dialog.
  dialogs?: (string | null)[];
  // workspace.json of folders that already hold one, by folder.
  workspaces?: Record<string, Partial<WorkspaceFile>>;
  projects?: Project[];
}

export interface FakeNative {
  handlers: Record<string, FakeHandler>;
  // workspace.json of a folder, when it has one.
  workspaceFile(path: string): WorkspaceFile | undefined;
  projects(): Project[];
}

const NOT_CONFIGURED = 'Workspace not configured';

let clock = 0;
// Distinct, increasing RFC 3339 times, like the native side's stamps.
export function fakeNow(): string {
  clock += 1;
  return new Date(Date.UTC(2026, 0, 1, 0, 0, 0) + clock * 1000).toISOString().replace('Z', '+00:00');
}

function slug(title: string): string {
  const text = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 40);
  return text === '' ? 'project' : text;
}

export function makeProject(fields: Partial<Project> & { id: string; title: string }): Project {
  const stamp = fields.updated_at ?? fakeNow();
  return {
    version: 1,
    status: 'active',
    yarn: [],
    needles: [],
    tags: [],
    pattern_ids: [],
    timer_enabled: false,
    last_open_pattern_id: null,
    last_open_page: null,
    last_open_zoom: null,
    last_open_scroll_x: null,
    last_open_scroll_y: null,
    created_at: stamp,
    updated_at: stamp,
    ...fields,
  };
}

export function summaryOf(project: Project): ProjectSummary {
  const { id, title, status, tags, updated_at } = project;
  return { id, title, status, tags, updated_at };
}

export function createFakeNative(options: FakeNativeOptions = {}): FakeNative {
  let path = options.path ?? null;
  const dialogs = [...(options.dialogs ?? [])];
  const files = new Map<string, WorkspaceFile>();
  for (const [folder, file] of Object.entries(options.workspaces ?? {})) {
    files.set(folder, {
      theme: 'latte',
      last_open_project_id: null,
      portrait_counters_bottom: false,
      custom_themes: [],
      ...file,
    });
  }
  const projects = new Map<string, Project>((options.projects ?? []).map((p) => [p.id, p]));

  const workspace = (): WorkspaceFile => {
    if (path === null) throw NOT_CONFIGURED;
    const file = files.get(path);
    if (!file) throw `IO error: No such file or directory (os error 2)`;
    return file;
  };

  const handlers: Record<string, FakeHandler> = {
    get_workspace_path: () => path,
    choose_workspace: () => {
      const picked = dialogs.shift() ?? null;
      if (picked === null) throw 'Not found: No folder selected';
      if (!files.has(picked)) {
        files.set(picked, { theme: 'latte', last_open_project_id: null, portrait_counters_bottom: false, custom_themes: [] });
      }
      path = picked;
      return path;
    },
    get_workspace_settings: (): WorkspaceSettings => {
      const file = workspace();
      return { ...file, custom_themes: file.custom_themes };
    },
    update_workspace_settings: (args) => {
      const file = workspace();
      const settings = args.settings as WorkspaceSettings;
      file.theme = settings.theme;
      file.last_open_project_id = settings.last_open_project_id;
      file.portrait_counters_bottom = settings.portrait_counters_bottom;
      return null;
    },
    save_custom_themes: (args) => {
      workspace().custom_themes = args.customThemes as CustomTheme[];
      return null;
    },
    list_projects: (): ProjectSummary[] => {
      if (path === null) throw NOT_CONFIGURED;
      return [...projects.values()]
        .sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0))
        .map(summaryOf);
    },
    get_project: (args): Project => {
      const project = projects.get(args.projectId as string);
      if (!project) throw `Not found: ${String(args.projectId)}`;
      return project;
    },
    touch_project: (args) => {
      if (!projects.has(args.projectId as string)) throw `Not found: ${String(args.projectId)}`;
      return null;
    },
    create_project: (args): Project => {
      if (path === null) throw NOT_CONFIGURED;
      const title = args.title as string;
      const id = `${crypto.randomUUID().slice(0, 8)}-${slug(title)}`;
      const project = makeProject({ id, title });
      projects.set(id, project);
      return project;
    },
  };

  return {
    handlers,
    workspaceFile: (folder) => files.get(folder),
    projects: () => [...projects.values()],
  };
}
