import { create } from 'zustand';
import { noticeClosed, onWriteFailure, type FailedAction } from '../api/writeFailures';

export interface SaveNoticeState {
  // The failure of the last write that could not be kept, until the user closes the notice.
  text: string | null;
  // Whether that write was a save or a delete the native side refused.
  action: FailedAction;
  dismiss: () => void;
}

export const initialSaveNoticeState = { text: null as string | null, action: 'save' as FailedAction };

export const useSaveNoticeStore = create<SaveNoticeState>()((set) => ({
  ...initialSaveNoticeState,
  dismiss: () => {
    set({ text: null });
    noticeClosed();
  },
}));

// One notice: a later failure takes the place of the one shown.
onWriteFailure((text, action) => useSaveNoticeStore.setState({ text, action }));
