import { useState, type CSSProperties } from 'react';
import { ConfirmDialog } from './ConfirmDialog';

// Replacing the unreadable file, offered only after the knitter confirms: what it holds is lost.
export interface StartOver {
  question: string;
  message: string;
  onConfirm: () => void;
}

// In place of something whose file could not be read: what it is and why, so that no empty
// stand-in is taken for what the file holds, with "Try again" and, where the place offers it,
// "Start over". The place decides the box's layout.
export function ReadFailure({
  title,
  reason,
  onRetry,
  startOver,
  className,
  style,
}: {
  title: string;
  reason: string;
  onRetry: () => void;
  startOver?: StartOver;
  className?: string;
  style?: CSSProperties;
}) {
  // Kept in the box, so a confirmation left open goes with it.
  const [confirming, setConfirming] = useState(false);
  const button = (label: string, onClick: () => void) => (
    <button
      type="button"
      onClick={onClick}
      className="shrink-0 rounded-md px-2 py-1 text-xs font-medium"
      style={{ background: 'var(--color-surface-alt)', color: 'var(--color-text)' }}
    >
      {label}
    </button>
  );
  return (
    <div role="alert" className={className} style={style}>
      <h2 className="font-medium" style={{ color: 'var(--color-danger)' }}>
        {title}
      </h2>
      <p className="break-words" style={{ color: 'var(--color-text-muted)' }}>
        {reason}
      </p>
      <div className="flex flex-wrap gap-1.5">
        {button('Try again', onRetry)}
        {startOver && button('Start over', () => setConfirming(true))}
      </div>
      {startOver && (
        <ConfirmDialog
          open={confirming}
          title={startOver.question}
          message={startOver.message}
          confirmLabel="Start over"
          onConfirm={() => {
            setConfirming(false);
            startOver.onConfirm();
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}
