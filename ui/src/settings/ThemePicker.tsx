import { useState, type ReactNode } from 'react';
import type { CustomTheme } from '../api/types';
import { themeLabels } from '../themes/builtinThemes';
import {
  darkThemeIds,
  highContrastThemes,
  lightThemeIds,
  themePreviewColors,
  type PreviewColors,
} from './themePickerData';

export interface ThemePickerProps {
  current: string;
  onChange: (id: string) => void;
  customThemes: CustomTheme[];
  onCreateCustom: () => void;
  onEditCustom: (theme: CustomTheme) => void;
  onDeleteCustom: (id: string) => void;
}

function tileBorder(colors: PreviewColors, current: boolean, hovered: boolean, rest: string): string {
  if (current) return colors.primary;
  if (hovered) return `${colors.primary}80`;
  return rest;
}

interface TileProps {
  label: string;
  colors: PreviewColors;
  current: boolean;
  hovered: boolean;
  border: string;
  onClick: () => void;
  // Room kept free at the right of the label (the custom tile's buttons).
  labelInsetRight?: number;
}

function Tile({ label, colors, current, hovered, border, onClick, labelInsetRight }: TileProps) {
  return (
    <button
      type="button"
      title={label}
      aria-pressed={current}
      onClick={onClick}
      className="block w-full overflow-hidden rounded-lg text-left transition-transform"
      style={{
        background: colors.bg,
        border: `2px solid ${border}`,
        transform: hovered && !current ? 'scale(1.02)' : 'scale(1)',
      }}
    >
      <div
        className="flex items-center gap-1.5 px-2"
        style={{ height: 32, background: colors.surface, borderBottom: `1px solid ${colors.primary}30` }}
      >
        <span className="shrink-0 rounded-full" style={{ width: 8, height: 8, background: colors.primary }} />
        <span className="flex-1 rounded-full" style={{ height: 6, background: colors.text, opacity: 0.3 }} />
      </div>
      <div
        className="truncate px-2 py-1.5 text-xs font-medium"
        style={{ color: colors.text, paddingRight: labelInsetRight }}
      >
        {label}
      </div>
    </button>
  );
}

function Group({ heading, children }: { heading: string; children?: ReactNode }) {
  return (
    <div role="group" aria-label={heading} className="flex flex-col gap-2">
      <h4 className="text-xs font-medium" style={{ color: 'var(--color-text-muted)' }}>
        {heading}
      </h4>
      {children}
    </div>
  );
}

const grid = 'grid grid-cols-3 gap-2';

export function ThemePicker({
  current,
  onChange,
  customThemes,
  onCreateCustom,
  onEditCustom,
  onDeleteCustom,
}: ThemePickerProps) {
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const hoverProps = (id: string) => ({
    onPointerEnter: () => setHoveredId(id),
    onPointerLeave: () => setHoveredId((was) => (was === id ? null : was)),
  });

  const builtinTile = (id: string, label: string) => {
    const colors = themePreviewColors[id]!;
    const hovered = hoveredId === id;
    // The white high-contrast tile would vanish against a white surface.
    const rest = colors.bg === '#ffffff' ? '#e0e0e0' : colors.surface;
    return (
      <div key={id} {...hoverProps(id)}>
        <Tile
          label={label}
          colors={colors}
          current={current === id}
          hovered={hovered}
          border={tileBorder(colors, current === id, hovered, rest)}
          onClick={() => onChange(id)}
        />
      </div>
    );
  };

  const customTile = (theme: CustomTheme) => {
    const { colors } = theme;
    const hovered = hoveredId === theme.id;
    const isCurrent = current === theme.id;
    const smallButton = {
      background: colors.surface_alt,
      border: `1px solid ${colors.border}`,
      width: 20,
      height: 20,
      fontSize: 11,
      lineHeight: 1,
    };
    return (
      <div key={theme.id} className="relative" {...hoverProps(theme.id)}>
        <Tile
          label={theme.label}
          colors={colors}
          current={isCurrent}
          hovered={hovered}
          border={tileBorder(colors, isCurrent, hovered, colors.border)}
          onClick={() => onChange(theme.id)}
          labelInsetRight={48}
        />
        <div
          className="absolute flex gap-0.5 transition-opacity"
          style={{ bottom: 6, right: 4, opacity: hovered ? 1 : 0 }}
        >
          <button
            type="button"
            title="Edit theme"
            className="flex items-center justify-center rounded"
            style={{ ...smallButton, color: colors.text_muted }}
            onClick={(event) => {
              event.stopPropagation();
              onEditCustom(theme);
            }}
          >
            ✎
          </button>
          <button
            type="button"
            title="Delete theme"
            className="flex items-center justify-center rounded"
            style={{ ...smallButton, color: colors.danger }}
            onClick={(event) => {
              event.stopPropagation();
              onDeleteCustom(theme.id);
            }}
          >
            ✕
          </button>
        </div>
      </div>
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <Group heading="Light">
        <div className={grid}>{lightThemeIds.map((id) => builtinTile(id, themeLabels[id]!))}</div>
      </Group>
      <Group heading="Dark">
        <div className={grid}>{darkThemeIds.map((id) => builtinTile(id, themeLabels[id]!))}</div>
      </Group>
      <Group heading="High Contrast">
        <div className={grid}>{highContrastThemes.map(({ id, label }) => builtinTile(id, label))}</div>
      </Group>
      <Group heading="Custom">
        {customThemes.length > 0 && <div className={grid}>{customThemes.map(customTile)}</div>}
        <button
          type="button"
          onClick={onCreateCustom}
          className="rounded-lg py-2 text-xs hover:opacity-70"
          style={{ color: 'var(--color-text-muted)', border: '1px dashed var(--color-border)' }}
        >
          + Create custom theme
        </button>
      </Group>
    </div>
  );
}
