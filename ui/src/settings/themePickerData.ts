import type { CustomThemeColors } from '../api/types';

export const lightThemeIds: readonly string[] = [
  'sakura', 'rose-quartz', 'sand', 'latte', 'butter', 'sprout', 'mint', 'lime', 'snow', 'hyacinth', 'unicorn',
];

export const darkThemeIds: readonly string[] = [
  'merlot', 'ember', 'copper', 'grove', 'cats-eye', 'cosmic', 'slate-dark', 'midnight', 'obsidian', 'oracle', 'night',
];

// In this group the tiles say "Light" and "Dark" rather than the themes' own labels.
export const highContrastThemes: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'high-contrast', label: 'Light' },
  { id: 'high-contrast-dark', label: 'Dark' },
];

export interface PreviewColors {
  bg: string;
  surface: string;
  primary: string;
  text: string;
}

// What paints each built-in tile: the style sheet's colours, except that some dark themes show a
// tile primary of their own.
export const themePreviewColors: Readonly<Record<string, PreviewColors>> = {
  sakura: { bg: '#fffaf7', surface: '#FFF0E8', primary: '#C85068', text: '#4A2215' },
  'rose-quartz': { bg: '#fff8f8', surface: '#fef0f0', primary: '#b05878', text: '#4a2020' },
  sand: { bg: '#fefaf0', surface: '#f8f0dc', primary: '#b85828', text: '#3a2808' },
  latte: { bg: '#fefefb', surface: '#fef9f3', primary: '#c2723a', text: '#3d2b1f' },
  butter: { bg: '#fffef2', surface: '#fffbe0', primary: '#a07818', text: '#3c2e00' },
  sprout: { bg: '#f8fcf0', surface: '#eef7e0', primary: '#5a8018', text: '#1e3010' },
  mint: { bg: '#f5fef8', surface: '#e8faf0', primary: '#18784a', text: '#0a2a18' },
  lime: { bg: '#f5fde6', surface: '#eafcc8', primary: '#88c800', text: '#182808' },
  snow: { bg: '#f8faff', surface: '#edf2f9', primary: '#3a80c0', text: '#1a2c3d' },
  hyacinth: { bg: '#fdfbff', surface: '#faf7ff', primary: '#7c5cbf', text: '#2d1f4a' },
  unicorn: { bg: '#fefaff', surface: '#f5eeff', primary: '#cc44aa', text: '#3a1a5a' },
  merlot: { bg: '#120608', surface: '#1e0d10', primary: '#b04060', text: '#f0d8e0' },
  ember: { bg: '#100a04', surface: '#1c1208', primary: '#e07820', text: '#f0d8b0' },
  copper: { bg: '#0c0806', surface: '#181210', primary: '#b87838', text: '#f0d8c8' },
  grove: { bg: '#0d1410', surface: '#162019', primary: '#7a9878', text: '#d4e8d0' },
  'cats-eye': { bg: '#080f06', surface: '#111f0c', primary: '#a8dd18', text: '#d4f8a8' },
  cosmic: { bg: '#050810', surface: '#0b1220', primary: '#58a8e8', text: '#c8dff5' },
  'slate-dark': { bg: '#0f1117', surface: '#1a1d27', primary: '#6c8ebf', text: '#e2e8f0' },
  midnight: { bg: '#080f22', surface: '#101a34', primary: '#5888f0', text: '#d0dcf8' },
  obsidian: { bg: '#080809', surface: '#111115', primary: '#9898c8', text: '#e8e8f0' },
  oracle: { bg: '#0c0d1e', surface: '#151728', primary: '#8070e0', text: '#ced4f2' },
  night: { bg: '#18121a', surface: '#2b222c', primary: '#dcd898', text: '#e0d8f0' },
  'high-contrast': { bg: '#ffffff', surface: '#ffffff', primary: '#0000cc', text: '#000000' },
  'high-contrast-dark': { bg: '#000000', surface: '#0a0a0a', primary: '#ffff00', text: '#ffffff' },
};

// A new custom theme starts from latte's colours.
export const defaultCustomThemeColors: CustomThemeColors = {
  bg: '#fefefb',
  surface: '#fef9f3',
  surface_alt: '#f5e6d3',
  border: '#e8d5be',
  text: '#3d2b1f',
  text_muted: '#8a6a55',
  primary: '#c2723a',
  primary_fg: '#ffffff',
  accent: '#7c5c3e',
  success: '#5a7a4a',
  warning: '#c9953a',
  danger: '#b04040',
};

export const themeColorFields: ReadonlyArray<{ key: keyof CustomThemeColors; label: string }> = [
  { key: 'bg', label: 'Background' },
  { key: 'surface', label: 'Surface' },
  { key: 'surface_alt', label: 'Surface Alt' },
  { key: 'border', label: 'Border' },
  { key: 'text', label: 'Text' },
  { key: 'text_muted', label: 'Text Muted' },
  { key: 'primary', label: 'Primary' },
  { key: 'primary_fg', label: 'Primary FG' },
  { key: 'accent', label: 'Accent' },
  { key: 'success', label: 'Success' },
  { key: 'warning', label: 'Warning' },
  { key: 'danger', label: 'Danger' },
];
