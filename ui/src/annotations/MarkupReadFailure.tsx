// Why the page on screen takes no markup, in a strip of the pattern pane beside the page rather
// than over it, with the ways out. Shown whether or not the annotations are open.

import { ReadFailure } from '../kit/ReadFailure';
import { useAnnotationStore } from './annotationStore';

export const MARKUP_UNREADABLE = "This page's markup can't be opened";

export function MarkupReadFailure(_props: Record<string, never>) {
  const loadError = useAnnotationStore((s) => s.loadError);
  const retryPage = useAnnotationStore((s) => s.retryPage);
  const startPageOver = useAnnotationStore((s) => s.startPageOver);
  if (loadError === null) return null;
  return (
    <ReadFailure
      title={MARKUP_UNREADABLE}
      reason={loadError}
      onRetry={retryPage}
      startOver={{
        question: "Start this page's markup over?",
        message: "The page's stored markup file will be replaced by a blank page. Its markup and bars can't be brought back by Purlwick.",
        onConfirm: startPageOver,
      }}
      className="flex shrink-0 flex-col gap-1 border-t px-3 py-2 text-xs"
      style={{ borderColor: 'var(--color-border)', background: 'var(--color-surface)' }}
    />
  );
}
