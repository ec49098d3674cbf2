import { GripVertical, Link2, Link2Off } from 'lucide-react';
import type { PointerEvent } from 'react';
import type { Subcounter } from '../api/types';
import { mergeClasses } from '../kit/mergeClasses';
import { useCounterStore } from './counterStore';
import { RowEditField, useRowEdit } from './RowEditField';
import { shownColor } from '../kit/shownColor';

export interface SubcounterCardProps {
  projectId: string;
  subcounter: Subcounter;
  expanded?: boolean;
  isDragging: boolean;
  onEdit: () => void;
  onHandlePointerDown: (event: PointerEvent<HTMLButtonElement>) => void;
}

const stepButton =
  'flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-sm font-bold select-none';
const stepButtonExpanded = 'portrait:h-10 portrait:w-10 landscape:h-11 landscape:w-11 portrait:text-lg landscape:text-xl';
const rowSize = 'text-base';
const rowSizeExpanded = 'portrait:text-xl landscape:text-2xl';
const noTapHighlight = { touchAction: 'manipulation', WebkitTapHighlightColor: 'transparent' } as const;

// One sub-counter's row: drag handle, colour stripe, link toggle, label, its own steps and edit.
export function SubcounterCard({
  projectId,
  subcounter,
  expanded = false,
  isDragging,
  onEdit,
  onHandlePointerDown,
}: SubcounterCardProps) {
  const stepSubcounter = useCounterStore((s) => s.stepSubcounter);
  const updateSubcounter = useCounterStore((s) => s.updateSubcounter);
  const setRow = useCounterStore((s) => s.setRow);
  const step = (delta: number) => stepSubcounter(projectId, subcounter.id, delta);
  // The link is flipped on the record as it stands when the toggle is sent.
  const toggleLink = () =>
    updateSubcounter(projectId, subcounter.id, { is_linked: !subcounter.is_linked }).catch((reason: unknown) =>
      console.error('[counters]', String(reason)),
    );

  const edit = useRowEdit((value) => setRow(projectId, subcounter.id, value));

  const linked = subcounter.is_linked;
  const stripe = shownColor(subcounter.color);
  const LinkIcon = linked ? Link2 : Link2Off;

  return (
    <div
      data-sc-id={subcounter.id}
      className={mergeClasses(
        'flex items-center gap-2 overflow-hidden rounded-lg transition-opacity',
        expanded && 'portrait:min-h-[56px] landscape:min-h-[64px] landscape:gap-3',
      )}
      style={{ background: 'var(--color-surface-alt)', opacity: isDragging ? 0.35 : 1 }}
    >
      <button
        type="button"
        tabIndex={-1}
        aria-label="Drag to reorder"
        onPointerDown={onHandlePointerDown}
        className={mergeClasses(
          'flex cursor-grab items-center self-stretch pl-1.5 pr-0.5 select-none active:cursor-grabbing',
          expanded && 'landscape:pl-3',
        )}
        style={{ touchAction: 'none', color: 'var(--color-text-muted)', opacity: 0.5 }}
      >
        <GripVertical size={14} />
      </button>
      {stripe !== null && <div data-testid="color-stripe" className="w-1 shrink-0 self-stretch" style={{ background: stripe }} />}
      <button
        type="button"
        aria-label={linked ? 'Unlink' : 'Link'}
        title={linked ? 'Unlink from main counter' : 'Link to main counter'}
        onClick={toggleLink}
        className="rounded-md p-1"
        style={{ color: linked ? 'var(--color-primary)' : 'var(--color-text-muted)' }}
      >
        <LinkIcon size={14} />
      </button>
      <div onClick={onEdit} className="flex min-w-0 flex-1 cursor-pointer items-center gap-1 py-2 select-none">
        <span
          className={mergeClasses('truncate text-sm font-medium', expanded && 'landscape:text-lg')}
          style={{ color: 'var(--color-text)' }}
        >
          {subcounter.label}
        </span>
        {subcounter.show_repeat_info && (
          <span className="shrink-0 text-xs" style={{ color: 'var(--color-text-muted)' }}>
            ×{subcounter.repeat_count}
          </span>
        )}
        {subcounter.is_archived && (
          <span className="shrink-0 text-xs" style={{ color: 'var(--color-text-muted)' }}>
            (archived)
          </span>
        )}
      </div>
      <div className={mergeClasses('flex items-center gap-1 pr-2', expanded && 'landscape:gap-2 landscape:pr-4')}>
        <button
          type="button"
          aria-label="Decrement subcounter"
          onClick={() => step(-1)}
          className={mergeClasses(stepButton, expanded && stepButtonExpanded)}
          style={{ ...noTapHighlight, background: 'var(--color-surface)', color: 'var(--color-text-muted)' }}
        >
          {'\u2212'}
        </button>
        <RowEditField
          edit={edit}
          row={subcounter.current_row}
          ariaLabel={`${subcounter.label} row`}
          inputClassName={mergeClasses(
            'w-14 border-b-2 bg-transparent text-center font-bold tabular-nums outline-none',
            rowSize,
            expanded && 'landscape:w-20',
            expanded && rowSizeExpanded,
          )}
          spanClassName={mergeClasses(
            'min-w-8 cursor-pointer text-center font-bold tabular-nums select-none',
            rowSize,
            expanded && rowSizeExpanded,
            expanded && 'portrait:min-w-12 landscape:min-w-16',
          )}
        />
        <button
          type="button"
          aria-label="Increment subcounter"
          onClick={() => step(1)}
          className={mergeClasses(stepButton, expanded && stepButtonExpanded)}
          style={{ ...noTapHighlight, background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }}
        >
          +
        </button>
      </div>
    </div>
  );
}
