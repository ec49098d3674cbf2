import * as DialogPrimitive from '@radix-ui/react-dialog';
import { useState } from 'react';
import type { ImportResult } from '../../api/types';
import { formatTimestamp } from './formatTimestamp';

export type ConflictResult = Extract<ImportResult, { type: 'conflict' }>;

export interface ImportConflictDialogProps {
  conflict: ConflictResult;
  onConfirm: (ids: string[]) => void;
  onSkipAll: () => void;
}

// A modal dialog on the kit's primitive: it takes the focus when it opens and keeps it among its
// ticks and its two buttons, with the page behind inert. It is left only through those buttons:
// Escape and clicks outside do nothing.
export function ImportConflictDialog({ conflict, onConfirm, onSkipAll }: ImportConflictDialogProps) {
  const [selected, setSelected] = useState<Set<string>>(() => new Set(conflict.conflicts.map((c) => c.project_id)));
  const allSelected = conflict.conflicts.every((c) => selected.has(c.project_id));
  const imported = conflict.imported.length;

  const toggle = (id: string) =>
    setSelected((was) => {
      const next = new Set(was);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const toggleAll = () =>
    setSelected(allSelected ? new Set() : new Set(conflict.conflicts.map((c) => c.project_id)));
  // In the order received, whatever order the boxes were ticked in.
  const chosen = conflict.conflicts.map((c) => c.project_id).filter((id) => selected.has(id));

  return (
    <DialogPrimitive.Root open>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay
          className="fixed inset-0 z-50 flex items-center justify-center p-4"
          style={{ background: 'rgba(0,0,0,0.5)' }}
        >
          <DialogPrimitive.Content
            aria-modal="true"
            onEscapeKeyDown={(event) => event.preventDefault()}
            onInteractOutside={(event) => event.preventDefault()}
            className="flex w-full max-w-md flex-col rounded-xl shadow-lg"
            style={{ maxHeight: '80vh', background: 'var(--color-surface)', border: '1px solid var(--color-border)' }}
          >
            <div className="px-5 py-4" style={{ borderBottom: '1px solid var(--color-border)' }}>
              <DialogPrimitive.Title className="text-base font-semibold" style={{ color: 'var(--color-text)' }}>
                Import conflict
              </DialogPrimitive.Title>
              <DialogPrimitive.Description className="mt-1 text-xs" style={{ color: 'var(--color-text-muted)' }}>
                {imported > 0 && `${imported} ${imported === 1 ? 'project' : 'projects'} imported. `}
                Choose which existing projects to overwrite.
              </DialogPrimitive.Description>
            </div>
            <div className="flex items-center gap-2 px-5 py-2" style={{ borderBottom: '1px solid var(--color-border)' }}>
              <input
                id="select-all"
                type="checkbox"
                checked={allSelected}
                onChange={toggleAll}
                style={{ width: 16, height: 16 }}
              />
              <label htmlFor="select-all" className="cursor-pointer text-sm" style={{ color: 'var(--color-text-muted)' }}>
                {allSelected ? 'Deselect all' : 'Select all'}
              </label>
            </div>
            <div className="flex flex-col gap-2 overflow-y-auto px-5 py-3">
              {conflict.conflicts.map((c) => (
                <label
                  key={c.project_id}
                  className="flex cursor-pointer items-start gap-3 rounded-lg p-3"
                  style={{ background: 'var(--color-surface-alt)' }}
                >
                  <input
                    type="checkbox"
                    checked={selected.has(c.project_id)}
                    onChange={() => toggle(c.project_id)}
                    className="mt-0.5 shrink-0"
                    style={{ width: 16, height: 16 }}
                  />
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate text-sm font-medium" style={{ color: 'var(--color-text)' }}>
                      {c.incoming_title}
                    </span>
                    <span className="text-xs" style={{ color: 'var(--color-text-muted)' }}>
                      {/* A stored project always has its time stamp: without one, it could not be read. */}
                      {c.existing_updated_at === ''
                        ? "Existing: can't be read"
                        : `Existing: ${formatTimestamp(c.existing_updated_at)}`}
                    </span>
                    <span className="text-xs" style={{ color: 'var(--color-text-muted)' }}>
                      Incoming: {formatTimestamp(c.incoming_updated_at)}
                    </span>
                  </span>
                </label>
              ))}
            </div>
            <div className="flex gap-2 px-5 py-4" style={{ borderTop: '1px solid var(--color-border)' }}>
              <button
                type="button"
                onClick={onSkipAll}
                className="flex-1 rounded-md py-2 text-sm"
                style={{ color: 'var(--color-text)', background: 'var(--color-surface-alt)' }}
              >
                Keep all existing
              </button>
              <button
                type="button"
                disabled={chosen.length === 0}
                onClick={() => onConfirm(chosen)}
                className="flex-1 rounded-md py-2 text-sm font-medium"
                style={
                  chosen.length === 0
                    ? { color: 'var(--color-text-muted)', background: 'var(--color-surface-alt)', cursor: 'default' }
                    : { color: 'var(--color-primary-fg)', background: 'var(--color-primary)', cursor: 'pointer' }
                }
              >
                {chosen.length === 0 ? 'Overwrite ' : `Overwrite (${chosen.length})`}
              </button>
            </div>
          </DialogPrimitive.Content>
        </DialogPrimitive.Overlay>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
