import { act, renderHook } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';
import type { CustomTheme } from '../api/types';
import { resetPage } from '../testing/resetStores';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { builtinThemes, themeLabels } from './builtinThemes';
import { applyTheme, customThemeRule, injectCustomTheme, removeCustomTheme, useTheme } from './theme';

const moss: CustomTheme = {
  id: 'custom-6f1c2a3b-0d4e-4f5a-9b6c-7d8e9fa0b1c2',
  label: 'Moss',
  colors: {
    bg: '#fefefb', surface: '#e6eedc', surface_alt: '#d8e4c8', border: '#b8c8a0', text: '#1c2810',
    text_muted: '#5a6a48', primary: '#4a7a2a', primary_fg: '#ffffff', accent: '#8aa050',
    success: '#3a8a3a', warning: '#b08020', danger: '#a83030',
  },
};

const root = () => document.documentElement;
const customStyles = () => document.head.querySelectorAll('style[id^="pwk-custom-"]');

beforeEach(resetPage);

describe('custom theme rule', () => {
  it('is fifteen lines: selector, the twelve colours in order, the radii, the brace', () => {
    expect(customThemeRule(moss)).toBe(
      [
        ':root[data-theme="custom-6f1c2a3b-0d4e-4f5a-9b6c-7d8e9fa0b1c2"] {',
        '  --color-bg: #fefefb;',
        '  --color-surface: #e6eedc;',
        '  --color-surface-alt: #d8e4c8;',
        '  --color-border: #b8c8a0;',
        '  --color-text: #1c2810;',
        '  --color-text-muted: #5a6a48;',
        '  --color-primary: #4a7a2a;',
        '  --color-primary-fg: #ffffff;',
        '  --color-accent: #8aa050;',
        '  --color-success: #3a8a3a;',
        '  --color-warning: #b08020;',
        '  --color-danger: #a83030;',
        '  --radius-sm: 6px; --radius-md: 10px; --radius-lg: 16px;',
        '}',
      ].join('\n'),
    );
  });

  // workspace.json can be edited by hand or synced in: nothing in it may break out of the rule.
  it.each([
    ['a quote and brace in the id', 'x"] { } body { display: none } :root[data-theme="y', ':root[data-theme="x\\"] { } body { display: none } :root[data-theme=\\"y"] {'],
    ['a backslash and a line break in the id', 'a\\b\nc', ':root[data-theme="a\\\\b\\a c"] {'],
  ])('escapes %s inside the quoted value', (_case, id, firstLine) => {
    const rule = customThemeRule({ ...moss, id });
    expect(rule.split('\n')[0]).toBe(firstLine);
    expect(rule.split('\n')).toHaveLength(15);
  });

  it('leaves out every colour that is not # and six hex digits', () => {
    const colors = {
      ...moss.colors,
      bg: 'red; } body { background: url(https://example.invalid/x) } :root {',
      surface: '#abc',
      border: '#B8C8A0',
      text: '#1c2810 !important',
      danger: 42 as unknown as string,
    };
    const lines = customThemeRule({ ...moss, colors }).split('\n');
    expect(lines).toHaveLength(11);
    expect(lines.slice(1, -2)).toEqual([
      '  --color-surface-alt: #d8e4c8;',
      '  --color-border: #B8C8A0;',
      '  --color-text-muted: #5a6a48;',
      '  --color-primary: #4a7a2a;',
      '  --color-primary-fg: #ffffff;',
      '  --color-accent: #8aa050;',
      '  --color-success: #3a8a3a;',
      '  --color-warning: #b08020;',
    ]);
  });
});

describe('custom theme style elements', () => {
  it('injects one element per theme after the page style, rewrites it in place and removes it', () => {
    const pageSheet = document.createElement('link');
    document.head.appendChild(pageSheet);
    injectCustomTheme(moss);
    const element = document.getElementById(`pwk-custom-${moss.id}`)!;
    expect(element.tagName).toBe('STYLE');
    expect(document.head.lastElementChild).toBe(element);

    injectCustomTheme({ ...moss, colors: { ...moss.colors, bg: '#000000' } });
    expect(customStyles()).toHaveLength(1);
    expect(document.getElementById(`pwk-custom-${moss.id}`)).toBe(element);
    expect(element.textContent).toContain('  --color-bg: #000000;');

    removeCustomTheme('custom-none');
    expect(customStyles()).toHaveLength(1);
    removeCustomTheme(moss.id);
    expect(customStyles()).toHaveLength(0);
    pageSheet.remove();
  });
});

describe('useTheme', () => {
  it.each([
    ['nothing stored', null, 'latte'],
    ['a built-in theme', 'night', 'night'],
    ['an id no theme has, shown as the default', 'custom-gone', 'latte'],
  ])('starts from local storage (%s) and applies it during the first render', (_case, stored, expected) => {
    if (stored !== null) localStorage.setItem('pwk:theme', stored);
    let seenDuringRender: string | null = null;
    const { result } = renderHook(() => {
      const hook = useTheme();
      seenDuringRender ??= root().getAttribute('data-theme');
      return hook;
    });
    expect(seenDuringRender).toBe(expected);
    expect(result.current.theme).toBe(expected);
    // The default is not written until the user picks a theme.
    expect(localStorage.getItem('pwk:theme')).toBe(stored);
  });

  it('shows a stored custom theme once the workspace defines it, and the default when it goes', () => {
    localStorage.setItem('pwk:theme', moss.id);
    const { result } = renderHook(() => useTheme());
    expect(result.current.theme).toBe('latte');
    act(() => useWorkspaceStore.getState().setCustomThemes([moss]));
    expect(root().getAttribute('data-theme')).toBe(moss.id);
    expect(result.current.theme).toBe(moss.id);
    act(() => useWorkspaceStore.getState().setCustomThemes([]));
    expect(root().getAttribute('data-theme')).toBe('latte');
    expect(result.current.theme).toBe('latte');
    expect(localStorage.getItem('pwk:theme')).toBe(moss.id);
  });

  it('setTheme applies, stores and reports the new id, keeping its identity', () => {
    const { result } = renderHook(() => useTheme());
    const first = result.current.setTheme;
    act(() => result.current.setTheme('mint'));
    expect(root().getAttribute('data-theme')).toBe('mint');
    expect(localStorage.getItem('pwk:theme')).toBe('mint');
    expect(result.current.theme).toBe('mint');
    expect(result.current.setTheme).toBe(first);
  });

  it('applyTheme sets the attribute whether or not a rule exists', () => {
    applyTheme('Latte');
    expect(root().getAttribute('data-theme')).toBe('Latte');
  });
});

describe('the theme style sheet', () => {
  const sheet = readFileSync(resolve(__dirname, '../../styles/themes.css'), 'utf8');
  const rules = new Map(
    [...sheet.matchAll(/:root\[data-theme=([a-z-]+)\] \{\n([^}]*)\}/g)].map((m) => [m[1], m[2]]),
  );
  const variables = ['bg', 'surface', 'surface-alt', 'border', 'text', 'text-muted', 'primary', 'primary-fg', 'accent', 'success', 'warning', 'danger'];

  it('has one rule for each built-in theme, and no other', () => {
    expect([...rules.keys()].sort()).toEqual(builtinThemes.map((t) => t.id).sort());
    expect(Object.keys(themeLabels)).toHaveLength(24);
  });

  it.each(builtinThemes.map((t) => [t.id]))('%s declares the twelve colours and the radii', (id) => {
    const body = rules.get(id)!;
    for (const name of variables) expect(body).toMatch(new RegExp(`  --color-${name}: #[0-9a-fA-F]{6};\\n`));
    const radii = id.startsWith('high-contrast') ? '4px; --radius-md: 6px; --radius-lg: 8px;' : '6px; --radius-md: 10px; --radius-lg: 16px;';
    expect(body).toContain(`  --radius-sm: ${radii}`);
  });

  it.each([
    ['latte', 'bg', '#fefefb'],
    ['sakura', 'surface', '#FFF0E8'],
    ['mint', 'success', '#2a8838'],
    ['high-contrast', 'surface', '#ffffff'],
    ['high-contrast-dark', 'primary', '#ffff00'],
    ['cats-eye', 'text', '#d4f8a8'],
  ])('%s keeps --color-%s at %s exactly', (id, name, value) => {
    expect(rules.get(id)).toContain(`  --color-${name}: ${value};\n`);
  });
});
