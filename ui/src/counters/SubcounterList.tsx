import { memo, useCallback, useRef, useState, type PointerEvent } from 'react';
import { shallow } from 'zustand/shallow';
import type { Subcounter } from '../api/types';
import { mergeClasses } from '../kit/mergeClasses';
import { useCounterStore } from './counterStore';
import { moveItem } from './moveItem';
import { SubcounterCard } from './SubcounterCard';
import { SubcounterDialog } from './SubcounterDialog';

export interface SubcounterListProps {
  projectId: string;
  expanded?: boolean;
  // Scrolls within the height it is given.
  fitHeight?: boolean;
  // Under a compact main counter: in a low window, starts straight under it.
  compact?: boolean;
}

interface DragState {
  id: string;
  pointerId: number;
  liveOrder: string[];
}

// Ascending sort order, equal values in stored order (Array.prototype.sort is stable).
function sortedSubcounters(subcounters: Subcounter[]): Subcounter[] {
  return [...subcounters].sort((a, b) => a.sort_order - b.sort_order);
}

function shownSubcounters(subcounters: Subcounter[], showArchived: boolean): Subcounter[] {
  const sorted = sortedSubcounters(subcounters);
  const active = sorted.filter((s) => !s.is_archived);
  return showArchived ? [...active, ...sorted.filter((s) => s.is_archived)] : active;
}

// The store's sub-counters, where every record equal to the one shown before is that same object
// (and the whole list the same array if nothing changed). Each answer is a new record, so without
// this a step of the main counter alone would redraw the list and every card.
function useSubcounters(): Subcounter[] | null {
  const kept = useRef<Subcounter[] | null>(null);
  return useCounterStore((s) => {
    const next = s.counters?.subcounters ?? null;
    const before = kept.current;
    if (next === null || before === null) return (kept.current = next);
    const byId = new Map(before.map((record) => [record.id, record]));
    const merged = next.map((record) => {
      const old = byId.get(record.id);
      return old !== undefined && shallow(old, record) ? old : record;
    });
    if (merged.length === before.length && merged.every((record, i) => record === before[i])) return before;
    return (kept.current = merged);
  });
}

interface ListedCardProps {
  projectId: string;
  subcounter: Subcounter;
  expanded: boolean;
  isDragging: boolean;
  openEdit: (subcounter: Subcounter) => void;
  startDrag: (id: string, event: PointerEvent<HTMLButtonElement>) => void;
}

// A card redraws only when its own record or drag state changes.
const ListedCard = memo(function ListedCard({ subcounter, openEdit, startDrag, ...card }: ListedCardProps) {
  return (
    <SubcounterCard
      {...card}
      subcounter={subcounter}
      onEdit={() => openEdit(subcounter)}
      onHandlePointerDown={(event) => startDrag(subcounter.id, event)}
    />
  );
});

const ListDialog = memo(SubcounterDialog);

// The sub-counter cards in the user's order, with drag reordering by the handles, archived
// ones on request, and the one dialog for adding and editing.
export function SubcounterList({ projectId, expanded = false, fitHeight = false, compact = false }: SubcounterListProps) {
  const subcounters = useSubcounters();
  const [showArchived, setShowArchived] = useState(false);
  const [edited, setEdited] = useState<Subcounter | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [liveOrder, setLiveOrder] = useState<string[] | null>(null);
  // Kept outside the render state: moves that change nothing must not redraw.
  const drag = useRef<DragState | null>(null);
  const container = useRef<HTMLDivElement>(null);

  const startDrag = useCallback(
    (id: string, event: PointerEvent<HTMLButtonElement>) => {
      event.preventDefault();
      // Capture on the container: the moves, the release and a cancel reach it wherever they go.
      container.current?.setPointerCapture?.(event.pointerId);
      // The store holds what the cards show.
      const now = useCounterStore.getState().counters;
      const order = now === null ? [] : shownSubcounters(now.subcounters, showArchived).map((s) => s.id);
      drag.current = { id, pointerId: event.pointerId, liveOrder: order };
      setLiveOrder(order);
    },
    [showArchived],
  );
  const openEdit = useCallback((subcounter: Subcounter) => {
    setEdited(subcounter);
    setDialogOpen(true);
  }, []);
  const closeDialog = useCallback(() => setDialogOpen(false), []);

  if (subcounters === null) return null;

  const shown = shownSubcounters(subcounters, showArchived);
  const archivedCount = subcounters.filter((s) => s.is_archived).length;
  const cards =
    liveOrder === null
      ? shown
      : liveOrder.flatMap((id) => shown.filter((s) => s.id === id).slice(0, 1));

  const moveDrag = (event: PointerEvent<HTMLDivElement>) => {
    const state = drag.current;
    if (state === null || container.current === null) return;
    const elements = container.current.querySelectorAll<HTMLElement>('[data-sc-id]');
    let target = state.liveOrder.length - 1;
    for (let i = 0; i < elements.length; i++) {
      const box = elements[i]!.getBoundingClientRect();
      if (event.clientY < box.top + box.height / 2) {
        target = i;
        break;
      }
    }
    const current = state.liveOrder.indexOf(state.id);
    if (current === target) return;
    state.liveOrder = moveItem(state.liveOrder, current, target);
    setLiveOrder([...state.liveOrder]);
  };

  const endDrag = () => {
    const state = drag.current;
    if (state === null) return;
    const dropped = state.liveOrder;
    drag.current = null;
    setLiveOrder(null);
    // Read the store afresh: answers may have replaced it during the drag.
    const now = useCounterStore.getState().counters;
    if (now === null) return;
    const before = shownSubcounters(now.subcounters, showArchived).map((s) => s.id);
    if (before.length === dropped.length && before.every((id, i) => id === dropped[i])) return;
    void useCounterStore.getState().reorder(projectId, dropped);
  };

  const wide = expanded && 'landscape:px-8 landscape:gap-3';
  const mutedSmall = { color: 'var(--color-text-muted)' };

  return (
    <div className={mergeClasses('flex flex-col gap-2 px-4 pb-4', wide, fitHeight && 'min-h-0 overflow-y-auto')}>
      <div className={mergeClasses('h-px', compact && 'short:hidden')} style={{ background: 'var(--color-border)' }} />
      <div
        ref={container}
        className="flex flex-col gap-2"
        onPointerMove={moveDrag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        {cards.map((subcounter) => (
          <ListedCard
            key={subcounter.id}
            projectId={projectId}
            subcounter={subcounter}
            expanded={expanded}
            isDragging={liveOrder !== null && drag.current?.id === subcounter.id}
            openEdit={openEdit}
            startDrag={startDrag}
          />
        ))}
      </div>
      {archivedCount > 0 &&
        (showArchived ? (
          <button type="button" className="text-left text-xs" style={mutedSmall} onClick={() => setShowArchived(false)}>
            Hide archived
          </button>
        ) : (
          <button type="button" className="text-left text-xs" style={mutedSmall} onClick={() => setShowArchived(true)}>
            Show archived ({archivedCount})
          </button>
        ))}
      <button
        type="button"
        className="rounded-md py-1.5 text-xs font-medium"
        style={{ color: 'var(--color-primary)' }}
        onClick={() => {
          setEdited(null);
          setDialogOpen(true);
        }}
      >
        + Add subcounter
      </button>
      <ListDialog projectId={projectId} open={dialogOpen} subcounter={edited} onClose={closeDialog} />
    </div>
  );
}
