import { create } from 'zustand';
import { onWriteFailure } from '../api/writeFailures';

export interface SaveNoticeState {
  // The failure of the last write that could not be kept, until the user closes the notice.
  text: string | null;
  dismiss: () => void;
}

export const initialSaveNoticeState = { text: null as string | null };

export const useSaveNoticeStore = create<SaveNoticeState>()((set) => ({
  ...initialSaveNoticeState,
  dismiss: () => set({ text: null }),
}));

// One notice: a later failure takes the place of the one shown.
onWriteFailure((text) => useSaveNoticeStore.setState({ text }));
