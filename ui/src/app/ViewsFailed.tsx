import { loadViews } from './views';

// In place of the window's views when their script could not be loaded.
export function ViewsFailed({ reason }: { reason: string }) {
  return (
    <div role="alert" className="flex flex-1 items-center justify-center p-6">
      <div className="flex max-w-md flex-col gap-4 text-center" style={{ color: 'var(--color-text)' }}>
        <h1 className="text-xl font-semibold">The project views could not be loaded</h1>
        <p className="text-sm break-words" style={{ color: 'var(--color-text-muted)' }}>
          {reason}
        </p>
        <button
          type="button"
          onClick={() => void loadViews().catch(() => {})}
          className="self-center font-medium"
          style={{
            background: 'var(--color-primary)',
            color: 'var(--color-primary-fg)',
            borderRadius: 'var(--radius-md)',
            padding: '0.75rem 1.5rem',
          }}
        >
          Try again
        </button>
      </div>
    </div>
  );
}
