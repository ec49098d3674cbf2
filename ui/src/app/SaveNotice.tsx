import { useSaveNoticeStore } from '../stores/saveNoticeStore';

// Across the top of the window, above whatever view is shown: a change the native side could not
// write, or a delete it refused (which left the thing whole), so that the knitter does not go on
// as if it were done.
export function SaveNotice() {
  const text = useSaveNoticeStore((s) => s.text);
  const action = useSaveNoticeStore((s) => s.action);
  const dismiss = useSaveNoticeStore((s) => s.dismiss);
  if (text === null) return null;
  return (
    <div
      role="alert"
      className="flex shrink-0 items-start gap-3 px-4 py-2 text-sm"
      style={{
        color: 'var(--color-danger)',
        background: 'var(--color-surface)',
        borderBottom: '1px solid var(--color-danger)',
      }}
    >
      <p className="min-w-0 flex-1 break-words">{`${action === 'delete' ? 'Not deleted' : 'Not saved'}: ${text}`}</p>
      <button type="button" aria-label="Close notice" onClick={dismiss} style={{ color: 'var(--color-text-muted)' }}>
        ✕
      </button>
    </div>
  );
}
