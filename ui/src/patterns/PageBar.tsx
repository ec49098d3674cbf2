import { Pencil } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { PatternMeta } from '../api/types';
import { FIT_HEIGHT, FIT_WIDTH, MAX_ZOOM, MIN_ZOOM, effectiveZoom, roundTo, usePatternStore } from './patternStore';

export interface PageBarProps {
  pattern: PatternMeta;
  annotationsOpen: boolean;
  onToggleAnnotations: () => void;
}

const quiet: CSSProperties = { background: 'var(--color-surface-alt)', color: 'var(--color-text)' };
const marked: CSSProperties = { background: 'var(--color-primary)', color: 'var(--color-primary-fg)' };

export function pageCountOf(pattern: PatternMeta, livePageCount: number | null): number {
  return pattern.page_count ?? livePageCount ?? 1;
}

export function PageBar({ pattern, annotationsOpen, onToggleAnnotations }: PageBarProps) {
  const currentPage = usePatternStore((s) => s.currentPage);
  const setCurrentPage = usePatternStore((s) => s.setCurrentPage);
  const patternZoom = usePatternStore((s) => s.patternZoom);
  const displayZoom = usePatternStore((s) => s.displayZoom);
  const setPatternZoom = usePatternStore((s) => s.setPatternZoom);
  const livePageCount = usePatternStore((s) => s.livePageCount);

  const pageCount = pageCountOf(pattern, livePageCount);
  const goTo = (page: number) => {
    if (page < 0 || page >= pageCount) return;
    setCurrentPage(page);
  };

  const fitMode = patternZoom <= 0;
  const zoom = effectiveZoom(patternZoom, displayZoom);
  const percent = Math.round(zoom * 100);
  const annotationLabel = annotationsOpen ? 'Hide annotations' : 'Show annotations';

  return (
    // Texts never break inside a control; when the row is too narrow for all three groups (down
    // to the window's minimum width) the zoom group moves to a row of its own, and wraps itself
    // if even that is too narrow.
    <div
      className="flex shrink-0 flex-wrap items-center gap-2 whitespace-nowrap px-3 py-2"
      style={{ borderTop: '1px solid var(--color-border)', background: 'var(--color-surface)' }}
    >
      <button
        type="button"
        title={annotationLabel}
        aria-label={annotationLabel}
        aria-pressed={annotationsOpen}
        onClick={onToggleAnnotations}
        className="rounded p-1.5"
        style={
          annotationsOpen
            ? { background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }
            : { background: 'transparent', color: 'var(--color-text-muted)' }
        }
      >
        <Pencil size={16} aria-hidden />
      </button>

      <div className="flex flex-1 items-center justify-center gap-3">
        {pageCount > 1 && (
          <>
            <button
              type="button"
              onClick={() => goTo(currentPage - 1)}
              disabled={currentPage <= 0}
              className="rounded px-2 py-1 text-sm disabled:opacity-40"
              style={quiet}
            >
              ‹ Prev
            </button>
            <span className="text-sm" style={{ color: 'var(--color-text-muted)' }}>
              {currentPage + 1} / {pageCount}
            </span>
            <button
              type="button"
              onClick={() => goTo(currentPage + 1)}
              disabled={currentPage >= pageCount - 1}
              className="rounded px-2 py-1 text-sm disabled:opacity-40"
              style={quiet}
            >
              Next ›
            </button>
          </>
        )}
      </div>

      <div className="ml-auto flex flex-wrap items-center justify-end gap-1">
        <button
          type="button"
          title="Zoom out"
          aria-label="Zoom out"
          onClick={() => setPatternZoom(Math.max(MIN_ZOOM, roundTo(zoom - 0.1, 1)))}
          className="h-7 w-6 rounded text-sm"
          style={quiet}
        >
          −
        </button>
        <input
          type="range"
          aria-label="Zoom"
          title={fitMode ? 'Fit' : `${Math.round(patternZoom * 100)}%`}
          min={10}
          max={400}
          step={10}
          value={percent}
          onChange={(event) => setPatternZoom(Number(event.target.value) / 100)}
          className="w-24"
          style={{ accentColor: 'var(--color-primary)' }}
        />
        <button
          type="button"
          title="Zoom in"
          aria-label="Zoom in"
          onClick={() => setPatternZoom(Math.min(MAX_ZOOM, roundTo(zoom + 0.1, 1)))}
          className="h-7 w-6 rounded text-sm"
          style={quiet}
        >
          +
        </button>
        <button
          type="button"
          title="Fit to height (portrait)"
          aria-pressed={patternZoom === FIT_HEIGHT}
          onClick={() => setPatternZoom(FIT_HEIGHT)}
          className="h-7 rounded px-2 text-xs"
          style={patternZoom === FIT_HEIGHT ? marked : quiet}
        >
          Portrait
        </button>
        <button
          type="button"
          title="Fit to width (landscape)"
          aria-pressed={patternZoom === FIT_WIDTH}
          onClick={() => setPatternZoom(FIT_WIDTH)}
          className="h-7 rounded px-2 text-xs"
          style={patternZoom === FIT_WIDTH ? marked : quiet}
        >
          Landscape
        </button>
      </div>
    </div>
  );
}
