import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { CustomTheme } from '../api/types';
import { isAndroid } from '../platform';
import { DEFAULT_THEME } from '../themes/builtinThemes';
import { injectCustomTheme, removeCustomTheme } from '../themes/theme';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { CustomThemeEditor } from './CustomThemeEditor';
import { ThemePicker } from './ThemePicker';

export const shortcutRows: ReadonlyArray<{ keys: string; action: string }> = [
  { keys: '↑ / ↓', action: 'Increment / decrement main counter (when counter focused)' },
  { keys: 'Ctrl +', action: 'Zoom in' },
  { keys: 'Ctrl −', action: 'Zoom out' },
  { keys: 'Ctrl 0', action: 'Reset zoom to 100%' },
  { keys: 'Ctrl ,', action: 'Open / close settings' },
  { keys: 'Escape', action: 'Close modal or editor' },
];

export interface SettingsModalProps {
  open: boolean;
  onClose: () => void;
  theme: string;
  onThemeChange: (id: string) => void;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title}>
      <h3
        className="mb-3 text-xs font-semibold uppercase tracking-wider"
        style={{ color: 'var(--color-text-muted)' }}
      >
        {title}
      </h3>
      {children}
    </section>
  );
}

// The store's list is read at the moment of the action, so two quick actions build on each other.
function saveCustomThemes(next: CustomTheme[]): void {
  useWorkspaceStore.getState().saveCustomThemes(next);
}

export function SettingsModal({ open, onClose, theme, onThemeChange }: SettingsModalProps) {
  const path = useWorkspaceStore((s) => s.path);
  const portraitCountersBottom = useWorkspaceStore((s) => s.portraitCountersBottom);
  const setPortraitCountersBottom = useWorkspaceStore((s) => s.setPortraitCountersBottom);
  const customThemes = useWorkspaceStore((s) => s.customThemes);
  // Kept while the dialog is closed: reopening it shows the editor again.
  const [editorOpen, setEditorOpen] = useState(false);
  const [editing, setEditing] = useState<CustomTheme | null>(null);

  const editorOpenRef = useRef(editorOpen);
  editorOpenRef.current = editorOpen;
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (editorOpenRef.current) setEditorOpen(false);
      else onCloseRef.current();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);

  if (!open) return null;

  const createTheme = () => {
    setEditing(null);
    setEditorOpen(true);
  };
  const editTheme = (custom: CustomTheme) => {
    setEditing(custom);
    setEditorOpen(true);
  };
  const saveTheme = (saved: CustomTheme) => {
    // The rule must exist before the theme is applied.
    injectCustomTheme(saved);
    const list = useWorkspaceStore.getState().customThemes;
    const next =
      editing !== null ? list.map((entry) => (entry.id === saved.id ? saved : entry)) : [...list, saved];
    saveCustomThemes(next);
    setEditorOpen(false);
    onThemeChange(saved.id);
  };
  const deleteTheme = (id: string) => {
    removeCustomTheme(id);
    saveCustomThemes(useWorkspaceStore.getState().customThemes.filter((entry) => entry.id !== id));
    if (id === theme) onThemeChange(DEFAULT_THEME);
  };

  return (
    <>
      <div
        className="fixed inset-0 z-50 flex items-center justify-center p-4"
        style={{ background: 'rgba(0,0,0,0.5)' }}
        onClick={onClose}
      >
        <div
          role="dialog"
          aria-modal="true"
          aria-labelledby="settings-title"
          onClick={(event) => event.stopPropagation()}
          className="flex w-full max-w-lg flex-col rounded-xl shadow-lg"
          style={{ background: 'var(--color-surface)', border: '1px solid var(--color-border)' }}
        >
          <div
            className="flex items-center justify-between px-5 py-4"
            style={{ borderBottom: '1px solid var(--color-border)' }}
          >
            <h2 id="settings-title" className="text-base font-semibold" style={{ color: 'var(--color-text)' }}>
              Settings
            </h2>
            <button
              type="button"
              aria-label="Close settings"
              onClick={onClose}
              className="leading-none"
              style={{ fontSize: 18, color: 'var(--color-text-muted)' }}
            >
              ×
            </button>
          </div>
          <div className="flex flex-col gap-6 overflow-y-auto p-5" style={{ maxHeight: '80vh' }}>
            <Section title="Themes">
              <ThemePicker
                current={theme}
                onChange={onThemeChange}
                customThemes={customThemes}
                onCreateCustom={createTheme}
                onEditCustom={editTheme}
                onDeleteCustom={deleteTheme}
              />
            </Section>
            <Section title="Layout">
              <label className="flex cursor-pointer select-none items-center gap-2">
                <input
                  type="checkbox"
                  checked={portraitCountersBottom}
                  onChange={(event) => setPortraitCountersBottom(event.target.checked)}
                  style={{ width: 16, height: 16 }}
                />
                <span className="text-sm" style={{ color: 'var(--color-text)' }}>
                  Move row counters to bottom in portrait
                </span>
              </label>
            </Section>
            <Section title="Keyboard Shortcuts">
              <div className="flex flex-col gap-1.5">
                {shortcutRows.map((row) => (
                  <div key={row.keys} className="flex items-center gap-3">
                    <kbd
                      className="rounded-md px-2 py-0.5 text-center font-mono text-xs"
                      style={{
                        minWidth: '5rem',
                        background: 'var(--color-surface-alt)',
                        color: 'var(--color-text)',
                        border: '1px solid var(--color-border)',
                      }}
                    >
                      {row.keys}
                    </kbd>
                    <span className="text-sm" style={{ color: 'var(--color-text-muted)' }}>
                      {row.action}
                    </span>
                  </div>
                ))}
              </div>
            </Section>
            {path !== null && !isAndroid && (
              <Section title="Workspace">
                <p className="break-all font-mono text-xs" style={{ color: 'var(--color-text-muted)' }}>
                  {path}
                </p>
              </Section>
            )}
          </div>
        </div>
      </div>
      {editorOpen && (
        <CustomThemeEditor theme={editing} onSave={saveTheme} onCancel={() => setEditorOpen(false)} />
      )}
    </>
  );
}
