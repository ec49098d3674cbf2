import { useState, type FormEvent } from 'react';
import type { Project } from '../api/types';
import { Button } from '../kit/Button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '../kit/Dialog';
import { Input } from '../kit/Input';
import { Label } from '../kit/Label';
import { useConfirmGuard } from '../kit/useConfirmGuard';
import { failureText } from './viewerParts';
import { usePatternStore } from './patternStore';

export interface PatternListProps {
  project: Project;
}

export function PatternList({ project }: PatternListProps) {
  const patterns = usePatternStore((s) => s.patterns);
  const activePatternId = usePatternStore((s) => s.activePatternId);
  const setActivePattern = usePatternStore((s) => s.setActivePattern);
  const importPattern = usePatternStore((s) => s.importPattern);
  const deletePattern = usePatternStore((s) => s.deletePattern);

  const [importOpen, setImportOpen] = useState(false);
  const [title, setTitle] = useState('');
  const [busy, setBusy] = useState(false);
  const [importError, setImportError] = useState<string | null>(null);
  const [markedId, setMarkedId] = useState<string | null>(null);
  const armed = useConfirmGuard(markedId !== null);

  const ids = new Set(project.pattern_ids);
  const shown = patterns.filter((pattern) => ids.has(pattern.id));
  const marked = shown.find((pattern) => pattern.id === markedId) ?? null;
  const trimmed = title.trim();

  const submitImport = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '' || busy) return;
    setBusy(true);
    setImportError(null);
    try {
      if (!(await importPattern(project.id, trimmed))) return;
      setTitle('');
      setImportOpen(false);
    } catch (reason) {
      setImportError(failureText(reason));
    } finally {
      setBusy(false);
    }
  };

  const confirmDelete = () => {
    if (markedId === null) return;
    const patternId = markedId;
    setMarkedId(null);
    deletePattern(project.id, patternId).catch((reason: unknown) => console.error('Failed to delete pattern:', reason));
  };

  return (
    <div className="flex shrink-0 flex-col" style={{ borderTop: '1px solid var(--color-border)' }}>
      <h3
        className="px-3 py-1.5 text-xs font-semibold uppercase tracking-wider"
        style={{ color: 'var(--color-text-muted)' }}
      >
        Patterns
      </h3>
      <div className="max-h-40 overflow-y-auto">
        {shown.length === 0 ? (
          <p className="px-3 text-xs" style={{ color: 'var(--color-text-muted)' }}>
            No patterns yet
          </p>
        ) : (
          <ul>
            {shown.map((pattern) => {
              const active = pattern.id === activePatternId;
              return (
                <li
                  key={pattern.id}
                  aria-current={active || undefined}
                  className="group flex items-center gap-1 px-2 py-1"
                  style={{ background: active ? 'var(--color-primary)' : 'transparent' }}
                >
                  <button
                    type="button"
                    onClick={() => setActivePattern(pattern.id)}
                    className="min-w-0 flex-1 truncate text-left text-xs"
                    style={{ color: active ? 'var(--color-primary-fg)' : 'var(--color-text)' }}
                  >
                    {pattern.title}
                  </button>
                  <button
                    type="button"
                    title="Remove pattern"
                    aria-label={`Remove pattern ${pattern.title}`}
                    onClick={() => setMarkedId(pattern.id)}
                    className="text-xs opacity-40 transition-opacity group-hover:opacity-100"
                    style={{ color: active ? 'var(--color-primary-fg)' : 'var(--color-text-muted)' }}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <div className="px-2 py-1.5">
        <Button variant="outline" size="sm" className="h-7 w-full text-xs" onClick={() => setImportOpen(true)}>
          + Import Pattern
        </Button>
      </div>

      <Dialog open={marked !== null} onOpenChange={(next) => !next && setMarkedId(null)}>
        <DialogContent aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle>Delete pattern?</DialogTitle>
          </DialogHeader>
          <p className="text-sm" style={{ color: 'var(--color-text-muted)' }}>
            "{marked?.title}" will be permanently removed from this project and deleted from disk.
          </p>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setMarkedId(null)}>
              Cancel
            </Button>
            <Button variant="destructive" onClick={armed(confirmDelete)}>
              Delete
            </Button>
          </div>
        </DialogContent>
      </Dialog>

      <Dialog open={importOpen} onOpenChange={(next) => !next && setImportOpen(false)}>
        <DialogContent aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle>Import Pattern</DialogTitle>
          </DialogHeader>
          <form onSubmit={(event) => void submitImport(event)} className="flex flex-col gap-4">
            <div className="flex flex-col gap-2">
              <Label htmlFor="pattern-title">Title</Label>
              <Input
                id="pattern-title"
                autoFocus
                placeholder="e.g. Cabled Sweater Chart"
                value={title}
                onChange={(event) => setTitle(event.target.value)}
              />
            </div>
            <p className="text-xs" style={{ color: 'var(--color-text-muted)' }}>
              After clicking Import, you'll choose a PDF or image file.
            </p>
            {importError !== null && (
              <p className="text-sm" style={{ color: 'var(--color-danger)' }}>
                {importError}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Button type="button" variant="outline" onClick={() => setImportOpen(false)}>
                Cancel
              </Button>
              <Button type="submit" disabled={busy || trimmed === ''}>
                {busy ? 'Importing…' : 'Import'}
              </Button>
            </div>
          </form>
        </DialogContent>
      </Dialog>
    </div>
  );
}
