import type { CSSProperties } from 'react';

export interface ReadFailureAction {
  label: string;
  onClick: () => void;
}

// In place of something whose file could not be read: what it is and why, so that no empty
// stand-in is taken for what the file holds, and the ways out its place offers. The place
// decides the box's layout.
export function ReadFailure({
  title,
  reason,
  actions = [],
  className,
  style,
}: {
  title: string;
  reason: string;
  actions?: ReadFailureAction[];
  className?: string;
  style?: CSSProperties;
}) {
  return (
    <div role="alert" className={className} style={style}>
      <h2 className="font-medium" style={{ color: 'var(--color-danger)' }}>
        {title}
      </h2>
      <p className="break-words" style={{ color: 'var(--color-text-muted)' }}>
        {reason}
      </p>
      {actions.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {actions.map(({ label, onClick }) => (
            <button
              key={label}
              type="button"
              onClick={onClick}
              className="shrink-0 rounded-md px-2 py-1 text-xs font-medium"
              style={{ background: 'var(--color-surface-alt)', color: 'var(--color-text)' }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
