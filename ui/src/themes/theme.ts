import { useCallback, useLayoutEffect, useState } from 'react';
import type { CustomTheme, CustomThemeColors } from '../api/types';
import { shownColor } from '../kit/shownColor';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { DEFAULT_THEME, builtinThemes } from './builtinThemes';

export const THEME_STORAGE_KEY = 'pwk:theme';
const CUSTOM_STYLE_PREFIX = 'pwk-custom-';

// The variable each custom colour sets, in the order of the rule.
const colourVariables: ReadonlyArray<[keyof CustomThemeColors, string]> = [
  ['bg', '--color-bg'],
  ['surface', '--color-surface'],
  ['surface_alt', '--color-surface-alt'],
  ['border', '--color-border'],
  ['text', '--color-text'],
  ['text_muted', '--color-text-muted'],
  ['primary', '--color-primary'],
  ['primary_fg', '--color-primary-fg'],
  ['accent', '--color-accent'],
  ['success', '--color-success'],
  ['warning', '--color-warning'],
  ['danger', '--color-danger'],
];

function quoteCssString(text: string): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (ch === '"' || ch === '\\') out += `\\${ch}`;
    else if (code === 0) out += '\uFFFD';
    else if (code < 0x20 || code === 0x7f) out += `\\${code.toString(16)} `;
    else out += ch;
  }
  return `"${out}"`;
}

// Custom themes come from workspace.json, which may be edited or synced from elsewhere: only
// plain six-digit colours go into the rule, and the id is escaped inside its quoted value.
export function customThemeRule(theme: CustomTheme): string {
  const lines = [`:root[data-theme=${quoteCssString(theme.id)}] {`];
  for (const [key, variable] of colourVariables) {
    const value = shownColor(theme.colors?.[key]);
    if (value !== null) lines.push(`  ${variable}: ${value};`);
  }
  lines.push('  --radius-sm: 6px; --radius-md: 10px; --radius-lg: 16px;');
  lines.push('}');
  return lines.join('\n');
}

export function applyTheme(id: string): void {
  document.documentElement.setAttribute('data-theme', id);
}

export function injectCustomTheme(theme: CustomTheme): void {
  const elementId = CUSTOM_STYLE_PREFIX + theme.id;
  let element = document.getElementById(elementId);
  if (!element) {
    element = document.createElement('style');
    element.id = elementId;
    document.head.appendChild(element);
  }
  element.textContent = customThemeRule(theme);
}

export function removeCustomTheme(id: string): void {
  document.getElementById(CUSTOM_STYLE_PREFIX + id)?.remove();
}

export function readStoredTheme(): string | null {
  try {
    return localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The theme the page shows for a chosen id. The choice is kept app-wide but custom themes belong
// to one workspace: an id that is neither built in nor one of this workspace's themes shows as the
// default (a page without theme colours would have transparent dialogs and bare buttons).
export function shownTheme(chosen: string, customThemes: readonly CustomTheme[]): string {
  const defined = builtinThemes.some((theme) => theme.id === chosen) || customThemes.some((theme) => theme.id === chosen);
  return defined ? chosen : DEFAULT_THEME;
}

// The current theme. The choice lives in local storage; the hook's `theme` and the root attribute
// are the theme shown for it, so an id this workspace does not define is never handed on.
export function useTheme(): { theme: string; setTheme: (id: string) => void } {
  const customThemes = useWorkspaceStore((s) => s.customThemes);
  const [chosen, setChosen] = useState<string>(() => {
    const initial = readStoredTheme() ?? DEFAULT_THEME;
    // Applied during the first render, so nothing is drawn in the wrong colours.
    applyTheme(shownTheme(initial, useWorkspaceStore.getState().customThemes));
    return initial;
  });
  const theme = shownTheme(chosen, customThemes);
  // A workspace's custom themes arrive after the first render; its theme shows from then on.
  useLayoutEffect(() => applyTheme(theme), [theme]);
  const setTheme = useCallback((id: string) => {
    applyTheme(id);
    try {
      localStorage.setItem(THEME_STORAGE_KEY, id);
    } catch {
      // storage refused: the choice still holds for this page load
    }
    setChosen(id);
  }, []);
  return { theme, setTheme };
}
