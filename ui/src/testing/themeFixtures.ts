import type { CustomTheme, CustomThemeColors } from '../api/types';

// A complete, valid colour set for tests that need a custom theme and not its particular colours.
export const mossColors: CustomThemeColors = {
  bg: '#f0f4ea', surface: '#e6eedc', surface_alt: '#d8e4c8', border: '#b8c8a0', text: '#1c2810',
  text_muted: '#5a6a48', primary: '#4a7a2a', primary_fg: '#ffffff', accent: '#8aa050',
  success: '#3a8a3a', warning: '#b08020', danger: '#a83030',
};

export function makeMossTheme(id: string): CustomTheme {
  return { id, label: 'Moss', colors: { ...mossColors } };
}
