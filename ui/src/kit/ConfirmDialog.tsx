import { createPortal } from 'react-dom';
import { useConfirmGuard } from './useConfirmGuard';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

// A plain confirmation box above the kit's dialogs; fully controlled by its caller.
export function ConfirmDialog({ open, title, message, confirmLabel = 'Delete', onConfirm, onCancel }: ConfirmDialogProps) {
  const armed = useConfirmGuard(open);
  if (!open) return null;
  const button = { fontSize: 14, padding: '6px 12px', borderRadius: 'var(--radius-md)' } as const;
  return createPortal(
    <div
      onClick={onCancel}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 200,
        background: 'rgba(0,0,0,0.5)',
        padding: 16,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        role="alertdialog"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
        className="shadow-xl"
        style={{
          width: '100%',
          maxWidth: 384,
          borderRadius: 12,
          padding: 20,
          background: 'var(--color-surface)',
          border: '1px solid var(--color-border)',
          display: 'flex',
          flexDirection: 'column',
          gap: 16,
        }}
      >
        <h2 style={{ fontSize: 16, fontWeight: 600, color: 'var(--color-text)' }}>{title}</h2>
        <p style={{ fontSize: 14, color: 'var(--color-text-muted)' }}>{message}</p>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <button
            type="button"
            onClick={onCancel}
            style={{
              ...button,
              background: 'var(--color-surface-alt)',
              color: 'var(--color-text)',
              border: '1px solid var(--color-border)',
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={armed(onConfirm)}
            style={{ ...button, fontWeight: 500, background: 'var(--color-danger)', color: '#fff' }}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
