import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomTheme } from '../api/types';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { platform, resetPlatform } from '../testing/fakePlatform';
import { resetPage } from '../testing/resetStores';
import { builtinThemes } from '../themes/builtinThemes';
import { useTheme } from '../themes/theme';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { SettingsModal, shortcutRows } from './SettingsModal';
import { darkThemeIds, defaultCustomThemeColors, lightThemeIds, themePreviewColors } from './themePickerData';

vi.mock('../platform', () => import('../testing/fakePlatform').then((m) => m.platformModule(false)));

beforeEach(resetPage);
afterEach(resetPlatform);

const theme = (id: string, label: string, bg = '#f0f4ea'): CustomTheme => ({
  id,
  label,
  colors: { ...defaultCustomThemeColors, bg, border: '#b8c8a0', danger: '#a83030' },
});
const moss = theme('custom-moss', 'Moss');
const fern = theme('custom-fern', 'Moss', '#eaf4ee'); // same label, another id

// The root's side of the dialog: its open flag and the theme hook.
function Root() {
  const { theme: current, setTheme } = useTheme();
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen((was) => !was)}>
        toggle settings
      </button>
      <SettingsModal open={open} onClose={() => setOpen(false)} theme={current} onThemeChange={setTheme} />
    </>
  );
}

function setup(customThemes: CustomTheme[] = [], fail = false) {
  useWorkspaceStore.setState({ path: '/home/kit/Knitting', customThemes });
  const bridge = installFakeBridge();
  if (fail) bridge.fail('save_custom_themes', 'IO error: Permission denied (os error 13)');
  else bridge.answer('save_custom_themes', null);
  const user = userEvent.setup();
  render(<Root />);
  return { bridge, user };
}

const settings = () => screen.getByRole('dialog', { name: 'Settings' });
// Found by its title, which is cheaper than a role query over the picker's many buttons.
const editor = () => screen.getByText(/^(Create|Edit) Theme$/).closest('[role="dialog"]') as HTMLElement;
// The colour as the style engine writes it back (jsdom turns hex into rgb).
function cssColour(colour: string): string {
  const probe = document.createElement('i');
  probe.style.color = colour;
  return probe.style.color;
}
const currentTheme = () => document.documentElement.getAttribute('data-theme');
const tile = (name: string) => within(settings()).getByTitle(name);
// Tile titles of a group, without the custom tiles' small buttons.
const groupTitles = (group: string) =>
  within(within(settings()).getByRole('group', { name: group }))
    .getAllByRole('button')
    .map((b) => b.getAttribute('title'))
    .filter((t): t is string => t !== null && t !== 'Edit theme' && t !== 'Delete theme');

describe('theme picker', () => {
  it('paints each built-in tile with the style sheet colours, except the dark themes with a tile primary of their own', () => {
    const css = readFileSync(resolve(__dirname, '../../styles/themes.css'), 'utf8');
    const ownPrimary: Record<string, string> = {
      grove: '#7a9878', 'cats-eye': '#a8dd18', cosmic: '#58a8e8', oracle: '#8070e0', obsidian: '#9898c8',
      ember: '#e07820', merlot: '#b04060', midnight: '#5888f0', copper: '#b87838', 'slate-dark': '#6c8ebf',
    };
    for (const { id } of builtinThemes) {
      const block = css.match(new RegExp(`:root\\[data-theme=${id}\\] \\{([^}]*)\\}`))![1]!;
      const value = (name: string) => block.match(new RegExp(`--color-${name}: (#[0-9A-Za-z]+);`))![1];
      expect(themePreviewColors[id], id).toEqual({
        bg: value('bg'),
        surface: value('surface'),
        primary: ownPrimary[id] ?? value('primary'),
        text: value('text'),
      });
    }
  });

  it('shows four groups in order, the high-contrast tiles labelled Light and Dark', () => {
    setup([moss]);
    const groups = [...settings().querySelectorAll('[role="group"]')];
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Light', 'Dark', 'High Contrast', 'Custom']);
    const titles = (group: Element) => [...group.querySelectorAll('button[title]')].map((b) => b.getAttribute('title'));
    expect(titles(groups[0]!)).toEqual(lightThemeIds.map((id) => builtinThemes.find((t) => t.id === id)!.label));
    expect(titles(groups[1]!)).toEqual(darkThemeIds.map((id) => builtinThemes.find((t) => t.id === id)!.label));
    expect([...groups[2]!.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Light', 'Dark']);
    expect(titles(groups[3]!)).toEqual(['Moss', 'Edit theme', 'Delete theme']);
    expect(tile('Latte')).toHaveAttribute('aria-pressed', 'true');
    expect(tile('Mint')).toHaveAttribute('aria-pressed', 'false');
  });

  it.each([
    ['the current theme', 'latte', 'Latte', false, '#c2723a', 'scale(1)'],
    ['a tile under the pointer', 'mint', 'Latte', true, '#c2723a80', 'scale(1.02)'],
    ['the white high-contrast tile at rest', 'latte', 'Light', false, '#e0e0e0', 'scale(1)'],
    ['the dark high-contrast tile at rest', 'latte', 'Dark', false, '#0a0a0a', 'scale(1)'],
    ['another tile at rest', 'latte', 'Mint', false, '#e8faf0', 'scale(1)'],
    ['a custom tile at rest', 'latte', 'Moss', false, '#b8c8a0', 'scale(1)'],
    ['the current tile under the pointer', 'latte', 'Latte', true, '#c2723a', 'scale(1)'],
  ])('borders %s', async (_case, current, name, hover, border, scale) => {
    localStorage.setItem('pwk:theme', current);
    const { user } = setup([moss]);
    if (hover) await user.hover(tile(name));
    const button = tile(name);
    expect(button.style.border).toBe(`2px solid ${cssColour(border)}`);
    expect(button.style.transform).toBe(scale);
    await user.unhover(button);
    expect(tile(name).style.transform).toBe('scale(1)');
  });

  it('applies a chosen tile at once and remembers it, sending nothing', async () => {
    const { user, bridge } = setup();
    await user.click(tile('Midnight'));
    expect(currentTheme()).toBe('midnight');
    expect(localStorage.getItem('pwk:theme')).toBe('midnight');
    expect(tile('Midnight')).toHaveAttribute('aria-pressed', 'true');
    expect(bridge.calls).toEqual([]);
  });
});

describe('custom themes', () => {
  it('creates a theme from a trimmed name with the latte colours, stores it and makes it current', async () => {
    const { user, bridge } = setup([moss]);
    await user.click(within(settings()).getByText('+ Create custom theme'));
    expect(editor()).toHaveAccessibleName('Create Theme');
    const name = within(editor()).getByPlaceholderText('My Theme');
    expect(name).toHaveFocus();
    expect(name).toHaveAttribute('placeholder', 'My Theme');
    const save = within(editor()).getByRole('button', { name: 'Save' });
    const preview = within(editor()).getByTestId('theme-preview');
    expect(preview).toHaveTextContent('My Theme· preview');

    // Blank names cannot be saved, by the button or by Enter.
    await user.type(name, '   {Enter}');
    expect(save).toBeDisabled();
    expect(bridge.calls).toEqual([]);

    await user.clear(name);
    await user.type(name, '  Heather  ');
    expect(preview.textContent).toContain('  Heather  ');
    await user.keyboard('{Enter}');

    expect(screen.queryByRole('dialog', { name: /Theme$/ })).toBeNull();
    const list = useWorkspaceStore.getState().customThemes;
    expect(list.map((t) => t.label)).toEqual(['Moss', 'Heather']);
    const created = list[1]!;
    expect(created.id).toMatch(/^custom-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(created.colors).toEqual(defaultCustomThemeColors);
    expect(bridge.argsOf('save_custom_themes')).toEqual([{ customThemes: list }]);
    expect(currentTheme()).toBe(created.id);
    expect(localStorage.getItem('pwk:theme')).toBe(created.id);
    const rule = document.getElementById(`pwk-custom-${created.id}`)!.textContent!;
    expect(rule).toContain('  --color-bg: #fefefb;');
    expect(rule).toContain('  --color-danger: #b04040;');
    expect(rule).toContain('  --radius-sm: 6px; --radius-md: 10px; --radius-lg: 16px;');
  });

  it('saves an edited theme under its id and in its place, rewrites its rule and makes it current', async () => {
    localStorage.setItem('pwk:theme', 'night');
    const { user, bridge } = setup([moss, fern]);
    expect(groupTitles('Custom').sort()).toEqual(['Moss', 'Moss']);
    const mossTile = within(settings()).getAllByTitle('Moss')[0]!;
    await user.hover(mossTile);
    await user.click(within(mossTile.parentElement!).getByTitle('Edit theme'));
    expect(currentTheme()).toBe('night'); // the edit button does not select the tile
    expect(editor()).toHaveAccessibleName('Edit Theme');
    const name = within(editor()).getByPlaceholderText('My Theme');
    expect(name).toHaveValue('Moss');
    const bg = within(editor()).getByLabelText('Background');
    expect(bg).toHaveValue('#f0f4ea');
    fireEvent.input(bg, { target: { value: '#102030' } });
    expect(within(editor()).getByTestId('theme-preview').lastElementChild).toHaveStyle({ background: '#102030' });
    await user.clear(name);
    await user.type(name, 'Moss II');
    await user.click(within(editor()).getByRole('button', { name: 'Save' }));

    const list = useWorkspaceStore.getState().customThemes;
    expect(list.map((t) => [t.id, t.label])).toEqual([
      ['custom-moss', 'Moss II'],
      ['custom-fern', 'Moss'],
    ]);
    expect(list[0]!.colors).toEqual({ ...moss.colors, bg: '#102030' });
    expect(bridge.argsOf('save_custom_themes')).toEqual([{ customThemes: list }]);
    expect(document.querySelectorAll('#pwk-custom-custom-moss')).toHaveLength(1);
    expect(document.getElementById('pwk-custom-custom-moss')!.textContent).toContain('--color-bg: #102030;');
    expect(currentTheme()).toBe('custom-moss');
  });

  it.each([
    ['the current theme switches to latte', 'custom-moss', 'latte'],
    ['another theme leaves the current one', 'mint', 'mint'],
  ])('deleting %s, without asking', async (_case, current, after) => {
    localStorage.setItem('pwk:theme', current);
    const { user, bridge } = setup([moss, fern]);
    act(() => {
      for (const t of [moss, fern]) document.head.append(Object.assign(document.createElement('style'), { id: `pwk-custom-${t.id}` }));
    });
    const mossTile = within(settings()).getAllByTitle('Moss')[0]!;
    await user.hover(mossTile);
    await user.click(within(mossTile.parentElement!).getByTitle('Delete theme'));
    expect(useWorkspaceStore.getState().customThemes).toEqual([fern]);
    expect(bridge.argsOf('save_custom_themes')).toEqual([{ customThemes: [fern] }]);
    expect(document.getElementById('pwk-custom-custom-moss')).toBeNull();
    expect(document.getElementById('pwk-custom-custom-fern')).not.toBeNull();
    expect(currentTheme()).toBe(after);
  });

  it('removes the custom grid with the last theme, keeps the create button, and ignores a failed save', async () => {
    const { user, bridge } = setup([moss], true);
    await user.hover(tile('Moss'));
    await user.click(within(settings()).getByTitle('Delete theme'));
    await act(async () => {});
    expect(bridge.names()).toEqual(['save_custom_themes']);
    expect(useWorkspaceStore.getState().customThemes).toEqual([]);
    const custom = within(settings()).getByRole('group', { name: 'Custom' });
    expect(within(custom).getAllByRole('button').map((b) => b.textContent)).toEqual(['+ Create custom theme']);
  });

  it('drops unsaved edits on Cancel, on the × and on the overlay', async () => {
    const { user, bridge } = setup([moss]);
    for (const close of [
      () => user.click(within(editor()).getByText('Cancel')),
      () => user.click(within(editor()).getByLabelText('Close')),
      () => user.click(editor().parentElement!),
    ]) {
      await user.click(within(settings()).getByText('+ Create custom theme'));
      await user.type(within(editor()).getByPlaceholderText('My Theme'), 'Gone');
      await close();
      expect(screen.queryByRole('dialog', { name: /Theme$/ })).toBeNull();
      expect(settings()).toBeInTheDocument();
    }
    expect(bridge.calls).toEqual([]);
    expect(useWorkspaceStore.getState().customThemes).toEqual([moss]);
  });
});

describe('settings dialog', () => {
  it('Escape closes the editor first, then the dialog', async () => {
    const { user } = setup();
    await user.click(within(settings()).getByText('+ Create custom theme'));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: /Theme$/ })).toBeNull();
    expect(settings()).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    // Closed, it no longer listens.
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the editor again with the saved values after being closed and reopened', async () => {
    const { user } = setup([moss]);
    await user.hover(tile('Moss'));
    await user.click(within(settings()).getByTitle('Edit theme'));
    const name = within(editor()).getByPlaceholderText('My Theme');
    await user.type(name, ' changed');
    await user.click(screen.getByRole('button', { name: 'toggle settings' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'toggle settings' }));
    expect(within(editor()).getByPlaceholderText('My Theme')).toHaveValue('Moss');
  });

  it('closes on the × and on the overlay, not on a click inside the panel', async () => {
    const { user } = setup();
    await user.click(within(settings()).getByText('Move row counters to bottom in portrait'));
    await user.click(within(settings()).getByRole('heading', { name: 'Settings' }));
    expect(settings()).toBeInTheDocument();
    await user.click(within(settings()).getByRole('button', { name: 'Close settings' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'toggle settings' }));
    await user.click(settings().parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows and changes the layout option through the store', async () => {
    useWorkspaceStore.setState({ portraitCountersBottom: true });
    const { user, bridge } = setup();
    const box = within(settings()).getByRole('checkbox', { name: 'Move row counters to bottom in portrait' });
    expect(box).toBeChecked();
    await user.click(box);
    expect(useWorkspaceStore.getState().portraitCountersBottom).toBe(false);
    expect(box).not.toBeChecked();
    await user.click(within(settings()).getByText('Move row counters to bottom in portrait'));
    expect(useWorkspaceStore.getState().portraitCountersBottom).toBe(true);
    expect(bridge.calls).toEqual([]);
  });

  it('lists the shortcuts and the workspace folder', () => {
    setup();
    const shortcuts = within(settings()).getByRole('region', { name: 'Keyboard Shortcuts' });
    expect([...shortcuts.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(shortcutRows.map((r) => r.keys));
    expect(shortcutRows[2]!.keys).toBe('Ctrl \u2212');
    expect(within(shortcuts).getByText('Reset zoom to 100%')).toBeInTheDocument();
    const sections = within(settings()).getAllByRole('region').map((s) => s.getAttribute('aria-label'));
    expect(sections).toEqual(['Themes', 'Layout', 'Keyboard Shortcuts', 'Workspace']);
    expect(within(settings()).getByText('/home/kit/Knitting')).toHaveClass('font-mono', 'break-all');
  });

  it('leaves out the workspace section on Android', () => {
    platform.android = true;
    setup();
    expect(within(settings()).queryByRole('region', { name: 'Workspace' })).toBeNull();
    expect(within(settings()).queryByText('/home/kit/Knitting')).toBeNull();
  });
});
