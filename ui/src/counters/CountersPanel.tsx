import { useEffect } from 'react';
import { mergeClasses } from '../kit/mergeClasses';
import { useCounterStore } from './counterStore';
import { MainCounterView } from './MainCounterView';
import { SubcounterList } from './SubcounterList';

export interface CountersPanelProps {
  projectId: string;
  expanded?: boolean;
  // Takes no more height than it is given: the main counter keeps its place and the sub-counters
  // scroll in what is left.
  fitHeight?: boolean;
  // Shares the height with the pattern: fits its height as above, the main counter drawn smaller
  // in a low window.
  compact?: boolean;
}

// Loads the project's counters into the shared store and frames the main counter and the
// sub-counters. Two copies may be mounted at once (portrait and landscape); they share the store.
export function CountersPanel({ projectId, expanded = false, fitHeight = false, compact = false }: CountersPanelProps) {
  const fits = fitHeight || compact;
  const hasCounters = useCounterStore((s) => s.projectId === projectId && s.counters !== null);
  const error = useCounterStore((s) => (s.projectId === projectId ? s.loadError : null));
  const load = useCounterStore((s) => s.load);

  useEffect(() => {
    load(projectId);
  }, [projectId, load]);

  if (error !== null) {
    return (
      <div className="p-4 text-sm" style={{ color: 'var(--color-danger)' }}>
        Failed to load counters: {error}
      </div>
    );
  }
  if (!hasCounters) {
    return (
      <div className="p-4 text-sm" style={{ color: 'var(--color-text-muted)' }}>
        Loading…
      </div>
    );
  }
  return (
    <div
      className={mergeClasses(
        'flex flex-col gap-2',
        expanded && 'landscape:mx-auto landscape:w-full landscape:max-w-5xl landscape:py-4',
        fits && 'min-h-0',
        compact && 'short:gap-0',
      )}
    >
      <MainCounterView projectId={projectId} expanded={expanded} compact={compact} />
      <SubcounterList projectId={projectId} expanded={expanded} fitHeight={fits} compact={compact} />
    </div>
  );
}
