import { useEffect, useState } from 'react';

interface Entry {
  source: string;
  message: string;
  stack?: string;
}

// Lists uncaught errors and unhandled promise rejections (among them every command failure
// that no caller handles), so that nothing fails silently.
export function ErrorOverlay() {
  const [entries, setEntries] = useState<Entry[]>([]);

  useEffect(() => {
    const add = (entry: Entry) => setEntries((list) => [...list, entry]);
    const onError = (event: ErrorEvent) => {
      const stack = (event.error as { stack?: unknown } | null | undefined)?.stack;
      add({
        source: `error @ ${event.filename}:${event.lineno}:${event.colno}`,
        message: event.message,
        stack: typeof stack === 'string' ? stack : undefined,
      });
    };
    const onRejection = (event: PromiseRejectionEvent) => {
      const reason: unknown = event.reason;
      if (reason instanceof Error) {
        add({ source: 'unhandledrejection', message: reason.message, stack: reason.stack });
      } else {
        add({ source: 'unhandledrejection', message: String(reason) });
      }
    };
    window.addEventListener('error', onError);
    window.addEventListener('unhandledrejection', onRejection);
    return () => {
      window.removeEventListener('error', onError);
      window.removeEventListener('unhandledrejection', onRejection);
    };
  }, []);

  if (entries.length === 0) return null;
  return (
    <div
      style={{
        position: 'fixed',
        left: 0,
        right: 0,
        bottom: 0,
        maxHeight: '50vh',
        overflow: 'auto',
        zIndex: 999999,
        background: '#300',
        color: '#fff',
        font: '12px monospace',
        padding: 8,
        borderTop: '2px solid red',
      }}
    >
      <button
        type="button"
        onClick={() => setEntries([])}
        style={{
          position: 'absolute',
          top: 4,
          right: 8,
          background: '#600',
          color: '#fff',
          border: 'none',
          padding: '2px 8px',
        }}
      >
        clear
      </button>
      {entries.map((entry, i) => (
        <pre key={i} style={{ margin: '0 0 8px 0', whiteSpace: 'pre-wrap' }}>
          {`[${entry.source}] ${entry.message}`}
          {entry.stack ? `\n${entry.stack}` : ''}
        </pre>
      ))}
    </div>
  );
}
