import { useState } from 'react';
import { useProjectStore } from '../../stores/projectStore';

// The details editor's export: the outcome stays under the button until the next export.
export function ExportProjectButton({ projectId }: { projectId: string }) {
  const exportOne = useProjectStore((s) => s.exportProject);
  const [exporting, setExporting] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const exportProject = async () => {
    setExporting(true);
    setMessage(null);
    try {
      const path = await exportOne(projectId);
      setMessage(`Saved to: ${path}`);
    } catch (reason) {
      setMessage(`Export failed: ${String(reason)}`);
    } finally {
      setExporting(false);
    }
  };

  return (
    <div>
      <button
        type="button"
        disabled={exporting}
        onClick={() => void exportProject()}
        className="w-full rounded-md py-2 text-sm disabled:opacity-50"
        style={{ color: 'var(--color-text)', background: 'var(--color-surface-alt)' }}
      >
        {exporting ? 'Exporting…' : 'Export project'}
      </button>
      {message !== null && (
        <p className="mt-1 break-all text-xs" style={{ color: 'var(--color-text-muted)' }}>
          {message}
        </p>
      )}
    </div>
  );
}
