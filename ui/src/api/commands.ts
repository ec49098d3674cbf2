// The page's only road to the native commands. Each method hands one command and its argument
// record (camelCase keys) to the bridge and returns the promise as it is: callers decide how to
// treat a failure, which arrives as the native error's display text. A failed write that no view
// shows is also told to the window's notice (see writeFailures).

import { invoke, type InvokeArgs } from '../shell/core';
import type {
  AnnotationPage,
  CounterFile,
  CustomTheme,
  ImportResult,
  NoteMeta,
  PatternMeta,
  Project,
  ProjectSummary,
  Subcounter,
  TimerStatus,
  WorkspaceSettings,
} from './types';
import { watchCall } from './writeFailures';

// `shownByCaller`: the caller shows the failure itself, so the notice keeps out of it; a promise
// of that for a caller that knows only later.
export function invokeCommand<T>(
  command: string,
  args: InvokeArgs = {},
  shownByCaller: boolean | Promise<boolean> = false,
): Promise<T> {
  const call = invoke<T>(command, args);
  watchCall(command, args, call, shownByCaller);
  return call;
}

export const workspaceApi = {
  getPath: () => invokeCommand<string | null>('get_workspace_path'),
  choose: () => invokeCommand<string>('choose_workspace'),
  getSettings: () => invokeCommand<WorkspaceSettings>('get_workspace_settings'),
  updateSettings: (settings: WorkspaceSettings) =>
    invokeCommand<null>('update_workspace_settings', { settings }),
  saveCustomThemes: (customThemes: CustomTheme[]) =>
    invokeCommand<null>('save_custom_themes', { customThemes }),
};

export const projectsApi = {
  list: () => invokeCommand<ProjectSummary[]>('list_projects'),
  get: (projectId: string) => invokeCommand<Project>('get_project', { projectId }),
  create: (title: string) => invokeCommand<Project>('create_project', { title }),
  update: (project: Project, shownByCaller = false) =>
    invokeCommand<null>('update_project', { project }, shownByCaller),
  delete: (projectId: string) => invokeCommand<null>('delete_project', { projectId }),
  listAllTags: () => invokeCommand<string[]>('list_all_tags'),
  savePosition: (
    projectId: string,
    patternId: string | null,
    page: number,
    zoom: number | null,
    scrollX: number | null,
    scrollY: number | null,
  ) =>
    invokeCommand<null>('save_pattern_position', {
      projectId,
      patternId,
      page,
      zoom,
      scrollX,
      scrollY,
    }),
  touch: (projectId: string, shownByCaller: boolean | Promise<boolean> = false) =>
    invokeCommand<null>('touch_project', { projectId }, shownByCaller),
};

export const countersApi = {
  get: (projectId: string) => invokeCommand<CounterFile>('get_counters', { projectId }),
  incrementMain: (projectId: string, delta: number) =>
    invokeCommand<CounterFile>('increment_main', { projectId, delta }),
  incrementSub: (projectId: string, subcounterId: string, delta: number) =>
    invokeCommand<CounterFile>('increment_subcounter', { projectId, subcounterId, delta }),
  resetCounter: (projectId: string, counterId: string) =>
    invokeCommand<CounterFile>('reset_counter', { projectId, counterId }),
  addSub: (projectId: string, label: string) =>
    invokeCommand<CounterFile>('add_subcounter', { projectId, label }),
  updateSub: (projectId: string, subcounter: Subcounter) =>
    invokeCommand<CounterFile>('update_subcounter', { projectId, subcounter }),
  updateMain: (projectId: string, label: string, targetRows: number | null) =>
    invokeCommand<CounterFile>('update_main_counter', { projectId, label, targetRows }),
  deleteSub: (projectId: string, subcounterId: string) =>
    invokeCommand<CounterFile>('delete_subcounter', { projectId, subcounterId }),
  setRow: (projectId: string, counterId: string, value: number) =>
    invokeCommand<CounterFile>('set_counter_row', { projectId, counterId, value }),
};

export const patternsApi = {
  import: (title: string) => invokeCommand<PatternMeta>('import_pattern', { title }),
  importData: (title: string, filename: string, data: number[]) =>
    invokeCommand<PatternMeta>('import_pattern_data', { title, filename, data }),
  list: () => invokeCommand<PatternMeta[]>('list_patterns'),
  delete: (patternId: string) => invokeCommand<null>('delete_pattern', { patternId }),
  getAssetUri: (patternId: string) =>
    invokeCommand<string>('get_pattern_asset_uri', { patternId }),
  renderPage: (patternId: string, page: number, scale: number) =>
    invokeCommand<string>('render_pdf_page', { patternId, page, scale }),
};

export const annotationsApi = {
  get: (patternId: string, page: number, projectId: string) =>
    invokeCommand<AnnotationPage>('get_annotations', { patternId, page, projectId }),
  save: (annotation: AnnotationPage, projectId: string) =>
    invokeCommand<null>('save_annotations', { annotation, projectId }),
};

export const notesApi = {
  list: (projectId: string) => invokeCommand<NoteMeta[]>('list_notes', { projectId }),
  getContent: (projectId: string, noteId: string) =>
    invokeCommand<string>('get_note_content', { projectId, noteId }),
  create: (projectId: string, title: string) =>
    invokeCommand<NoteMeta>('create_note', { projectId, title }),
  save: (projectId: string, noteId: string, content: string) =>
    invokeCommand<null>('save_note', { projectId, noteId, content }),
  rename: (projectId: string, noteId: string, title: string) =>
    invokeCommand<NoteMeta>('rename_note', { projectId, noteId, title }),
  delete: (projectId: string, noteId: string) =>
    invokeCommand<null>('delete_note', { projectId, noteId }),
};

export const timerApi = {
  get: (projectId: string) => invokeCommand<TimerStatus>('get_timer', { projectId }),
  start: (projectId: string) => invokeCommand<TimerStatus>('start_timer', { projectId }),
  stop: (projectId: string) => invokeCommand<TimerStatus>('stop_timer', { projectId }),
  reset: (projectId: string) => invokeCommand<TimerStatus>('reset_timer', { projectId }),
};

export const bundlesApi = {
  exportProject: (projectId: string) => invokeCommand<string>('export_project', { projectId }),
  exportAll: () => invokeCommand<string>('export_all_projects'),
  // Parameters in the order path, overwrite ids, bytes; a left-out byte list is sent as null.
  importProject: (filePath: string | null, overwriteIds: string[], fileBytes?: number[] | null) =>
    invokeCommand<ImportResult | null>('import_project', {
      filePath,
      fileBytes: fileBytes ?? null,
      overwriteIds,
    }),
};
