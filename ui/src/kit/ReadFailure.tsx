import type { CSSProperties } from 'react';

// In place of something whose file could not be read: what it is and why, so that no empty
// stand-in is taken for what the file holds. The place decides the box's layout.
export function ReadFailure({
  title,
  reason,
  className,
  style,
}: {
  title: string;
  reason: string;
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
    </div>
  );
}
