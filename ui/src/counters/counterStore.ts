import { create } from 'zustand';
import type { CounterFile } from '../api/types';

export interface CounterState {
  // The open project's counters exactly as the native side last answered them.
  counters: CounterFile | null;
  setCounters: (counters: CounterFile) => void;
  clearCounters: () => void;
}

export const initialCounterState = {
  counters: null as CounterFile | null,
};

export const useCounterStore = create<CounterState>()((set) => ({
  ...initialCounterState,
  setCounters: (counters) => set({ counters }),
  clearCounters: () => set({ counters: null }),
}));
