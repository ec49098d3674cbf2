import { useState, type FormEvent } from 'react';
import type { CustomTheme, CustomThemeColors } from '../api/types';
import { defaultCustomThemeColors, themeColorFields } from './themePickerData';

export interface CustomThemeEditorProps {
  // The theme to edit, or null for a new one.
  theme: CustomTheme | null;
  onSave: (theme: CustomTheme) => void;
  onCancel: () => void;
}

// Mounted afresh at each opening, so it always starts from the saved values.
export function CustomThemeEditor({ theme, onSave, onCancel }: CustomThemeEditorProps) {
  const [name, setName] = useState(theme?.label ?? '');
  const [colors, setColors] = useState<CustomThemeColors>(() => ({
    ...(theme?.colors ?? defaultCustomThemeColors),
  }));
  const label = name.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (label === '') return;
    onSave({ id: theme?.id ?? `custom-${crypto.randomUUID()}`, label, colors: { ...colors } });
  };

  return (
    <div
      className="fixed inset-0 flex items-center justify-center p-4"
      style={{ zIndex: 60, background: 'rgba(0,0,0,0.6)' }}
      onClick={onCancel}
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby="custom-theme-title"
        onSubmit={submit}
        onClick={(event) => event.stopPropagation()}
        className="flex w-full max-w-md flex-col rounded-xl shadow-lg"
        style={{
          maxHeight: '90vh',
          background: 'var(--color-surface)',
          border: '1px solid var(--color-border)',
        }}
      >
        <div
          className="flex items-center justify-between px-5 py-4"
          style={{ borderBottom: '1px solid var(--color-border)' }}
        >
          <h3 id="custom-theme-title" className="text-base font-semibold" style={{ color: 'var(--color-text)' }}>
            {theme ? 'Edit Theme' : 'Create Theme'}
          </h3>
          <button
            type="button"
            aria-label="Close"
            onClick={onCancel}
            className="text-lg leading-none"
            style={{ color: 'var(--color-text-muted)' }}
          >
            ×
          </button>
        </div>

        <div className="flex flex-col gap-4 overflow-y-auto px-5 py-4">
          <label className="flex flex-col gap-1.5">
            <span className="text-xs font-medium" style={{ color: 'var(--color-text-muted)' }}>
              Name
            </span>
            <input
              type="text"
              autoFocus
              placeholder="My Theme"
              value={name}
              onChange={(event) => setName(event.target.value)}
              className="rounded-lg px-3 py-2 text-sm outline-none"
              style={{
                background: 'var(--color-surface-alt)',
                border: '1px solid var(--color-border)',
                color: 'var(--color-text)',
              }}
            />
          </label>

          <div
            data-testid="theme-preview"
            className="overflow-hidden rounded-lg"
            style={{ border: `1px solid ${colors.border}` }}
          >
            <div
              className="flex items-center gap-2 px-3"
              style={{ height: 32, background: colors.surface, borderBottom: `1px solid ${colors.border}` }}
            >
              <span className="shrink-0 rounded-full" style={{ width: 10, height: 10, background: colors.primary }} />
              <span className="flex-1 rounded-full" style={{ height: 6, background: colors.text, opacity: 0.25 }} />
              <span className="shrink-0 rounded-full" style={{ width: 20, height: 6, background: colors.text, opacity: 0.25 }} />
            </div>
            <div className="flex items-center gap-1.5 px-3 py-2" style={{ background: colors.bg }}>
              <span className="text-xs font-medium" style={{ color: colors.text }}>
                {name === '' ? 'My Theme' : name}
              </span>
              <span className="text-xs" style={{ color: colors.text_muted }}>
                · preview
              </span>
              <span className="ml-auto flex gap-1">
                {(['success', 'warning', 'danger'] as const).map((key) => (
                  <span key={key} className="rounded-sm" style={{ width: 12, height: 12, background: colors[key] }} />
                ))}
              </span>
            </div>
          </div>

          <div className="grid grid-cols-2 gap-x-4 gap-y-2">
            {themeColorFields.map(({ key, label: fieldLabel }) => (
              <label key={key} className="flex items-center gap-2">
                <input
                  type="color"
                  value={colors[key]}
                  onChange={(event) => {
                    const value = event.target.value;
                    setColors((was) => ({ ...was, [key]: value }));
                  }}
                  className="shrink-0 cursor-pointer bg-transparent"
                  style={{ width: 28, height: 28, padding: 1, border: '1px solid var(--color-border)' }}
                />
                <span className="text-xs" style={{ color: 'var(--color-text)' }}>
                  {fieldLabel}
                </span>
              </label>
            ))}
          </div>
        </div>

        <div
          className="flex justify-end gap-2 px-5 py-3"
          style={{ borderTop: '1px solid var(--color-border)' }}
        >
          <button
            type="button"
            onClick={onCancel}
            className="rounded-lg px-3 py-1.5 text-sm"
            style={{ border: '1px solid var(--color-border)', color: 'var(--color-text)' }}
          >
            Cancel
          </button>
          <button
            type="submit"
            disabled={label === ''}
            className="rounded-lg px-3 py-1.5 text-sm font-medium disabled:opacity-50"
            style={{ background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }}
          >
            Save
          </button>
        </div>
      </form>
    </div>
  );
}
