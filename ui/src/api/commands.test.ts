import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import {
  annotationsApi,
  bundlesApi,
  countersApi,
  invokeCommand,
  notesApi,
  patternsApi,
  projectsApi,
  timerApi,
  workspaceApi,
} from './commands';
import type { AnnotationPage, CustomTheme, Project, Subcounter, WorkspaceSettings } from './types';

const settings: WorkspaceSettings = {
  theme: 'latte',
  last_open_project_id: null,
  portrait_counters_bottom: true,
};
const theme: CustomTheme = {
  id: 'custom-1',
  label: 'Mine',
  colors: {
    bg: '#000000', surface: '#111111', surface_alt: '#222222', border: '#333333',
    text: '#444444', text_muted: '#555555', primary: '#666666', primary_fg: '#777777',
    accent: '#888888', success: '#999999', warning: '#aaaaaa', danger: '#bbbbbb',
  },
};
const project: Project = {
  version: 1, id: 'ab12cd34-scarf', title: 'Scarf', status: 'active', yarn: [], needles: ['4mm'],
  tags: ['gift'], pattern_ids: [], timer_enabled: false, last_open_pattern_id: null,
  last_open_page: null, last_open_zoom: null, last_open_scroll_x: null, last_open_scroll_y: null,
  created_at: '2024-01-01T00:00:00+00:00', updated_at: '2024-01-02T00:00:00+00:00',
};
const subcounter: Subcounter = {
  id: 's1', label: 'Cable', color: null, current_row: 3, is_linked: true, repeat_start: 1,
  repeat_end: 8, is_archived: false, sort_order: 0, show_repeat_info: false, repeat_count: 2,
};
const annotation: AnnotationPage = {
  version: 1, pattern_id: 'p1', page: 2,
  navigation_bars: [{ id: 'nav-1', axis: 'horizontal', position: 0.5, color: '#ff0000', opacity: 0.4, thickness: 6 }],
  markup_layer: '[]', updated_at: '2024-01-01T00:00:00.000Z',
};

// Every wrapper method: what it is called with, the command it sends and the record it sends.
const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ['workspaceApi.getPath', () => workspaceApi.getPath(), 'get_workspace_path', {}],
  ['workspaceApi.choose', () => workspaceApi.choose(), 'choose_workspace', {}],
  ['workspaceApi.getSettings', () => workspaceApi.getSettings(), 'get_workspace_settings', {}],
  ['workspaceApi.updateSettings', () => workspaceApi.updateSettings(settings), 'update_workspace_settings', { settings }],
  ['workspaceApi.saveCustomThemes', () => workspaceApi.saveCustomThemes([theme]), 'save_custom_themes', { customThemes: [theme] }],
  ['projectsApi.list', () => projectsApi.list(), 'list_projects', {}],
  ['projectsApi.get', () => projectsApi.get('p-1'), 'get_project', { projectId: 'p-1' }],
  ['projectsApi.create', () => projectsApi.create('Socks'), 'create_project', { title: 'Socks' }],
  ['projectsApi.update', () => projectsApi.update(project), 'update_project', { project }],
  ['projectsApi.delete', () => projectsApi.delete('p-1'), 'delete_project', { projectId: 'p-1' }],
  ['projectsApi.listAllTags', () => projectsApi.listAllTags(), 'list_all_tags', {}],
  ['projectsApi.savePosition', () => projectsApi.savePosition('p-1', 'pat', 3, 1.25, 0.5, 0.75), 'save_pattern_position',
    { projectId: 'p-1', patternId: 'pat', page: 3, zoom: 1.25, scrollX: 0.5, scrollY: 0.75 }],
  ['projectsApi.savePosition (no pattern)', () => projectsApi.savePosition('p-1', null, 0, -1, null, null), 'save_pattern_position',
    { projectId: 'p-1', patternId: null, page: 0, zoom: -1, scrollX: null, scrollY: null }],
  ['projectsApi.touch', () => projectsApi.touch('p-1'), 'touch_project', { projectId: 'p-1' }],
  ['countersApi.get', () => countersApi.get('p-1'), 'get_counters', { projectId: 'p-1' }],
  ['countersApi.incrementMain', () => countersApi.incrementMain('p-1', -1), 'increment_main', { projectId: 'p-1', delta: -1 }],
  ['countersApi.incrementSub', () => countersApi.incrementSub('p-1', 's1', 1), 'increment_subcounter',
    { projectId: 'p-1', subcounterId: 's1', delta: 1 }],
  ['countersApi.resetCounter', () => countersApi.resetCounter('p-1', 'ctr-main'), 'reset_counter', { projectId: 'p-1', counterId: 'ctr-main' }],
  ['countersApi.addSub', () => countersApi.addSub('p-1', 'Cable'), 'add_subcounter', { projectId: 'p-1', label: 'Cable' }],
  ['countersApi.updateSub', () => countersApi.updateSub('p-1', subcounter), 'update_subcounter', { projectId: 'p-1', subcounter }],
  ['countersApi.updateMain', () => countersApi.updateMain('p-1', 'Rows', null), 'update_main_counter',
    { projectId: 'p-1', label: 'Rows', targetRows: null }],
  ['countersApi.deleteSub', () => countersApi.deleteSub('p-1', 's1'), 'delete_subcounter', { projectId: 'p-1', subcounterId: 's1' }],
  ['countersApi.setRow', () => countersApi.setRow('p-1', 'ctr-main', 42), 'set_counter_row', { projectId: 'p-1', counterId: 'ctr-main', value: 42 }],
  ['patternsApi.import', () => patternsApi.import('Hat'), 'import_pattern', { title: 'Hat' }],
  ['patternsApi.importData', () => patternsApi.importData('Hat', 'hat.pdf', [37, 80, 68, 70]), 'import_pattern_data',
    { title: 'Hat', filename: 'hat.pdf', data: [37, 80, 68, 70] }],
  ['patternsApi.list', () => patternsApi.list(), 'list_patterns', {}],
  ['patternsApi.delete', () => patternsApi.delete('pat'), 'delete_pattern', { patternId: 'pat' }],
  ['patternsApi.getAssetUri', () => patternsApi.getAssetUri('pat'), 'get_pattern_asset_uri', { patternId: 'pat' }],
  ['patternsApi.renderPage', () => patternsApi.renderPage('pat', 0, 1.5), 'render_pdf_page', { patternId: 'pat', page: 0, scale: 1.5 }],
  ['annotationsApi.get', () => annotationsApi.get('pat', 2, 'p-1'), 'get_annotations', { patternId: 'pat', page: 2, projectId: 'p-1' }],
  ['annotationsApi.save', () => annotationsApi.save(annotation, 'p-1'), 'save_annotations', { annotation, projectId: 'p-1' }],
  ['notesApi.list', () => notesApi.list('p-1'), 'list_notes', { projectId: 'p-1' }],
  ['notesApi.getContent', () => notesApi.getContent('p-1', 'n1'), 'get_note_content', { projectId: 'p-1', noteId: 'n1' }],
  ['notesApi.create', () => notesApi.create('p-1', 'Gauge'), 'create_note', { projectId: 'p-1', title: 'Gauge' }],
  ['notesApi.save', () => notesApi.save('p-1', 'n1', '# Gauge\n'), 'save_note', { projectId: 'p-1', noteId: 'n1', content: '# Gauge\n' }],
  ['notesApi.rename', () => notesApi.rename('p-1', 'n1', 'Swatch'), 'rename_note', { projectId: 'p-1', noteId: 'n1', title: 'Swatch' }],
  ['notesApi.delete', () => notesApi.delete('p-1', 'n1'), 'delete_note', { projectId: 'p-1', noteId: 'n1' }],
  ['timerApi.get', () => timerApi.get('p-1'), 'get_timer', { projectId: 'p-1' }],
  ['timerApi.start', () => timerApi.start('p-1'), 'start_timer', { projectId: 'p-1' }],
  ['timerApi.stop', () => timerApi.stop('p-1'), 'stop_timer', { projectId: 'p-1' }],
  ['timerApi.reset', () => timerApi.reset('p-1'), 'reset_timer', { projectId: 'p-1' }],
  ['bundlesApi.exportProject', () => bundlesApi.exportProject('p-1'), 'export_project', { projectId: 'p-1' }],
  ['bundlesApi.exportAll', () => bundlesApi.exportAll(), 'export_all_projects', {}],
  ['bundlesApi.importProject (from a path)', () => bundlesApi.importProject('/tmp/a.zip', ['p-1']), 'import_project',
    { filePath: '/tmp/a.zip', fileBytes: null, overwriteIds: ['p-1'] }],
  ['bundlesApi.importProject (dialog, nothing to overwrite)', () => bundlesApi.importProject(null, []), 'import_project',
    { filePath: null, fileBytes: null, overwriteIds: [] }],
  ['bundlesApi.importProject (bytes)', () => bundlesApi.importProject(null, ['x'], [80, 75, 5, 6]), 'import_project',
    { filePath: null, fileBytes: [80, 75, 5, 6], overwriteIds: ['x'] }],
];

describe('command client', () => {
  it.each(cases)('%s sends its command and argument record', async (_name, call, command, args) => {
    const bridge = installFakeBridge().on(command, () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(bridge.calls).toEqual([{ cmd: command, args }]);
    // The argument keys are exactly the listed ones (no extra or missing keys after JSON).
    expect(Object.keys(bridge.calls[0].args).sort()).toEqual(Object.keys(args).sort());
  });

  it('passes the decoded result through as it came', async () => {
    const counters = { version: 1, main: { id: 'ctr-main', label: 'Main Row', current_row: 5, target_rows: null }, subcounters: [], updated_at: 't' };
    installFakeBridge().answer('increment_main', counters);
    await expect(countersApi.incrementMain('p-1', 1)).resolves.toEqual(counters);
  });

  it('rejects with the display text of the failure', async () => {
    installFakeBridge().fail('get_project', 'Not found: p-9');
    await expect(projectsApi.get('p-9')).rejects.toBe('Not found: p-9');
  });

  it('sends an empty record when none is given', async () => {
    const bridge = installFakeBridge().answer('anything', null);
    await invokeCommand('anything');
    expect(bridge.calls[0].args).toEqual({});
  });

  it('rejects at once with the script error when the bridge is missing', async () => {
    delete window.__PURLWICK_IPC__;
    await expect(workspaceApi.getPath()).rejects.toBeInstanceOf(TypeError);
  });
});
