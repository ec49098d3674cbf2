import { useEffect, useRef } from 'react';
import { mergeClasses } from '../kit/mergeClasses';
import { MAIN_COUNTER_ID, useCounterStore } from './counterStore';
import { RowEditField, useRowEdit } from './RowEditField';

export { MAIN_COUNTER_ID };

export interface MainCounterViewProps {
  projectId: string;
  expanded?: boolean;
  // In a low window: one row, the label (and under it the target's bar) beside smaller step
  // buttons, the target beside the number, so that a target costs no height.
  compact?: boolean;
}

const stepButton =
  'flex flex-1 items-center justify-center rounded-lg font-bold select-none transition-colors min-h-[64px] text-2xl';
const stepButtonExpanded = 'portrait:min-h-[96px] landscape:min-h-[112px] portrait:text-3xl landscape:text-4xl';
const numberSize = 'text-5xl';
const numberSizeExpanded = 'portrait:text-7xl landscape:text-8xl';
const stepButtonCompact = 'short:min-h-[40px] short:text-xl';
const numberSizeCompact = 'short:text-4xl';
const noTapHighlight = { touchAction: 'manipulation', WebkitTapHighlightColor: 'transparent' } as const;

// The large main row counter: step buttons, arrow keys while focused, inline edit, target bar.
export function MainCounterView({ projectId, expanded = false, compact = false }: MainCounterViewProps) {
  const main = useCounterStore((s) => s.counters?.main ?? null);
  const rootRef = useRef<HTMLDivElement>(null);

  const stepMain = useCounterStore((s) => s.step);
  const setRow = useCounterStore((s) => s.setRow);
  const step = (delta: number) => stepMain(projectId, delta);

  // Bound to the root only: the arrows step the counter while the focus is inside it.
  const hasMain = main !== null;
  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'ArrowUp') {
        event.preventDefault();
        stepMain(projectId, 1);
      } else if (event.key === 'ArrowDown') {
        event.preventDefault();
        stepMain(projectId, -1);
      }
    };
    root.addEventListener('keydown', onKey);
    return () => root.removeEventListener('keydown', onKey);
  }, [projectId, hasMain, stepMain]);

  const edit = useRowEdit((value) => setRow(projectId, MAIN_COUNTER_ID, value));

  if (main === null) return null;

  const target = main.target_rows;
  const ratio = target === null ? 0 : Math.min(100, (main.current_row / target) * 100);
  // A target of 0 can give no number at all; such a bar is drawn empty.
  const progress = Number.isNaN(ratio) ? 0 : Math.max(0, ratio);

  return (
    <div
      ref={rootRef}
      tabIndex={0}
      className={mergeClasses(
        // Never squeezed: where the panel fits its height, the sub-counters give way.
        'shrink-0 px-4 pb-3 pt-2 outline-none',
        expanded && 'landscape:px-8 landscape:pb-6 landscape:pt-4',
        compact &&
          'short:grid short:grid-cols-[minmax(0,25%)_1fr] short:items-center short:gap-x-3 short:py-1',
      )}
    >
      <div
        className={mergeClasses(
          'mb-2 text-xs font-semibold uppercase tracking-wide',
          compact && 'short:col-start-1 short:row-start-1 short:mb-0 short:truncate',
          compact && (target === null ? 'short:row-end-3' : 'short:self-end'),
        )}
        style={{ color: 'var(--color-text-muted)' }}
      >
        {main.label}
      </div>
      <div className={mergeClasses('flex items-center gap-3', compact && 'short:col-start-2 short:row-start-1 short:row-end-3')}>
        <button
          type="button"
          aria-label="Decrement"
          onClick={() => step(-1)}
          className={mergeClasses(stepButton, expanded && stepButtonExpanded, compact && stepButtonCompact)}
          style={{ ...noTapHighlight, background: 'var(--color-surface-alt)', color: 'var(--color-text)' }}
        >
          {'\u2212'}
        </button>
        <div
          className={mergeClasses(
            'flex min-w-[80px] flex-col items-center',
            expanded && 'portrait:min-w-[112px] landscape:min-w-[192px]',
            compact && 'short:flex-row short:items-baseline short:justify-center short:gap-1',
          )}
        >
          <RowEditField
            edit={edit}
            row={main.current_row}
            ariaLabel="Row"
            inputClassName={mergeClasses(
              'w-24 border-b-2 bg-transparent text-center font-bold tabular-nums leading-none outline-none',
              numberSize,
              expanded && 'portrait:w-28 landscape:w-48',
              expanded && numberSizeExpanded,
              compact && numberSizeCompact,
            )}
            spanClassName={mergeClasses(
              'cursor-pointer select-none font-bold tabular-nums leading-none',
              numberSize,
              expanded && numberSizeExpanded,
              compact && numberSizeCompact,
            )}
          />
          {target !== null && !edit.editing && (
            <span className={mergeClasses('mt-1 text-xs', compact && 'short:mt-0')} style={{ color: 'var(--color-text-muted)' }}>
              of {target}
            </span>
          )}
        </div>
        <button
          type="button"
          aria-label="Increment"
          onClick={() => step(1)}
          className={mergeClasses(stepButton, expanded && stepButtonExpanded, compact && stepButtonCompact)}
          style={{ ...noTapHighlight, background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }}
        >
          +
        </button>
      </div>
      {target !== null && (
        <div
          role="progressbar"
          aria-valuenow={main.current_row}
          aria-valuemax={target}
          className={mergeClasses(
            'mt-3 h-1.5 overflow-hidden rounded-full',
            compact && 'short:col-start-1 short:row-start-2 short:mt-1 short:self-start',
          )}
          style={{ background: 'var(--color-surface-alt)' }}
        >
          <div
            className="h-full rounded-full transition-all"
            style={{ width: `${progress}%`, background: 'var(--color-primary)' }}
          />
        </div>
      )}
    </div>
  );
}
