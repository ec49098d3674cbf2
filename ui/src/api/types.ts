// Records exchanged with the native side. Keys are the wire keys (snake_case), used as they come.

export interface CustomThemeColors {
  bg: string;
  surface: string;
  surface_alt: string;
  border: string;
  text: string;
  text_muted: string;
  primary: string;
  primary_fg: string;
  accent: string;
  success: string;
  warning: string;
  danger: string;
}

export interface CustomTheme {
  id: string;
  label: string;
  colors: CustomThemeColors;
}

export interface WorkspaceSettings {
  theme: string;
  last_open_project_id: string | null;
  portrait_counters_bottom: boolean;
  // Left out when saving: the native side keeps the file's own list.
  custom_themes?: CustomTheme[];
}

export type ProjectStatus = 'active' | 'hibernating' | 'complete';

export interface Project {
  version: number;
  id: string;
  title: string;
  status: ProjectStatus;
  yarn: string[];
  needles: string[];
  tags: string[];
  pattern_ids: string[];
  timer_enabled: boolean;
  last_open_pattern_id: string | null;
  last_open_page: number | null;
  last_open_zoom: number | null;
  last_open_scroll_x: number | null;
  last_open_scroll_y: number | null;
  created_at: string;
  updated_at: string;
}

export interface ProjectSummary {
  id: string;
  title: string;
  status: ProjectStatus;
  tags: string[];
  updated_at: string;
}

export interface MainCounter {
  id: string;
  label: string;
  current_row: number;
  target_rows: number | null;
}

export interface Subcounter {
  id: string;
  label: string;
  color: string | null;
  current_row: number;
  is_linked: boolean;
  repeat_start: number | null;
  repeat_end: number | null;
  is_archived: boolean;
  sort_order: number;
  show_repeat_info: boolean;
  repeat_count: number;
}

export interface CounterFile {
  version: number;
  main: MainCounter;
  subcounters: Subcounter[];
  updated_at: string;
}

export interface TimerStatus {
  total_seconds: number;
  active_session_started_at: string | null;
}

export interface NavigationBar {
  id: string;
  axis: 'horizontal' | 'vertical' | (string & {});
  position: number;
  color: string;
  opacity: number;
  thickness: number;
}

export interface AnnotationPage {
  version: number;
  pattern_id: string;
  page: number;
  navigation_bars: NavigationBar[];
  // The markup layer's own JSON text, stored by the native side as received.
  markup_layer: string;
  updated_at: string;
}

export interface NoteMeta {
  version: number;
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
}

export interface PatternMeta {
  version: number;
  id: string;
  title: string;
  filename: string;
  file_type: 'pdf' | 'image';
  page_count: number | null;
  created_at: string;
}

export interface ConflictInfo {
  project_id: string;
  existing_title: string;
  existing_updated_at: string;
  incoming_title: string;
  incoming_updated_at: string;
}

export type ImportResult =
  | { type: 'success'; imported: string[] }
  | { type: 'conflict'; file_path: string; imported: string[]; conflicts: ConflictInfo[] };
