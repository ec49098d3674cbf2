import type { CounterFile } from '../api/types';
import { useCounterStore } from './counterStore';

// Every counter command answers the whole record: it replaces the page's copy; a failure only
// reaches the console and leaves the copy as it was.
export function applyAnswer(call: Promise<CounterFile>): void {
  call.then(
    (counters) => useCounterStore.getState().setCounters(counters),
    (reason: unknown) => console.error('[counters]', String(reason)),
  );
}
