// The built-in themes in the picker's order; their colours are the rules of styles/themes.css.

export type ThemeGroup = 'light' | 'dark' | 'high contrast';

export interface BuiltinTheme {
  id: string;
  label: string;
  group: ThemeGroup;
}

export const builtinThemes: readonly BuiltinTheme[] = [
  { id: 'sakura', label: 'Sakura', group: 'light' },
  { id: 'rose-quartz', label: 'Rose Quartz', group: 'light' },
  { id: 'sand', label: 'Sand', group: 'light' },
  { id: 'latte', label: 'Latte', group: 'light' },
  { id: 'butter', label: 'Butter', group: 'light' },
  { id: 'sprout', label: 'Sprout', group: 'light' },
  { id: 'mint', label: 'Mint', group: 'light' },
  { id: 'lime', label: 'Lime', group: 'light' },
  { id: 'snow', label: 'Snow', group: 'light' },
  { id: 'hyacinth', label: 'Hyacinth', group: 'light' },
  { id: 'unicorn', label: 'Unicorn', group: 'light' },
  { id: 'merlot', label: 'Merlot', group: 'dark' },
  { id: 'ember', label: 'Ember', group: 'dark' },
  { id: 'copper', label: 'Copper', group: 'dark' },
  { id: 'grove', label: 'Grove', group: 'dark' },
  { id: 'cats-eye', label: "Cat's Eye", group: 'dark' },
  { id: 'cosmic', label: 'Cosmic', group: 'dark' },
  { id: 'slate-dark', label: 'Slate Dark', group: 'dark' },
  { id: 'midnight', label: 'Midnight', group: 'dark' },
  { id: 'obsidian', label: 'Obsidian', group: 'dark' },
  { id: 'oracle', label: 'Oracle', group: 'dark' },
  { id: 'night', label: 'Night', group: 'dark' },
  { id: 'high-contrast', label: 'High Contrast', group: 'high contrast' },
  { id: 'high-contrast-dark', label: 'High Contrast Dark', group: 'high contrast' },
];

export const themeLabels: Readonly<Record<string, string>> = Object.fromEntries(
  builtinThemes.map((theme) => [theme.id, theme.label]),
);

export const DEFAULT_THEME = 'latte';
