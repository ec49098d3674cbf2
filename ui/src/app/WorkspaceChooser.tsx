import { useState } from 'react';
import { isAndroid } from '../platform';
import { loadWorkspaceSettings } from './loadWorkspaceSettings';
import { viewsReady } from './views';
import { useWorkspaceStore } from '../stores/workspaceStore';

const centred = {
  flex: '1 1 0',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'var(--color-bg)',
} as const;

// Shown while no workspace folder is known; the native side sets up the picked folder.
export function WorkspaceChooser() {
  const chooseFolder = useWorkspaceStore((s) => s.chooseFolder);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  if (isAndroid) {
    return (
      <div style={centred}>
        <div className="flex max-w-sm flex-col gap-4 px-6 text-center" style={{ color: 'var(--color-text)' }}>
          <h1 className="text-2xl font-semibold">Purlwick</h1>
          <p style={{ color: 'var(--color-danger)' }}>Could not initialize workspace. Please reinstall the app.</p>
        </div>
      </div>
    );
  }

  const choose = async () => {
    setBusy(true);
    setError(null);
    try {
      // The settings request leaves before the first settings save that the new path causes.
      await chooseFolder(() => void loadWorkspaceSettings(), viewsReady);
    } catch (reason) {
      const text = String(reason);
      // The dialog's own cancel is not worth a message.
      if (text !== 'Cancelled') setError(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div style={centred}>
      <div className="flex max-w-sm flex-col gap-6 px-6 text-center" style={{ color: 'var(--color-text)' }}>
        <h1 className="mb-2 text-2xl font-semibold">Purlwick</h1>
        <p style={{ color: 'var(--color-text-muted)' }}>
          Choose a folder where your projects and patterns will be saved. You can use any folder — including one
          synced by Dropbox or Syncthing.
        </p>
        {error !== null && (
          <p className="text-sm" style={{ color: 'var(--color-danger)' }}>
            {error}
          </p>
        )}
        <button
          type="button"
          onClick={() => void choose()}
          disabled={busy}
          className="font-medium disabled:opacity-50"
          style={{
            background: 'var(--color-primary)',
            color: 'var(--color-primary-fg)',
            borderRadius: 'var(--radius-md)',
            padding: '0.75rem 1.5rem',
          }}
        >
          {busy ? 'Setting up…' : 'Choose Workspace Folder'}
        </button>
      </div>
    </div>
  );
}
