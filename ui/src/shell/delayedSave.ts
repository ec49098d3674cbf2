// A change written after a pause in the knitter's work. It waits until a save of it is answered
// as written: a save that fails leaves it waiting as if never sent, so every later send of its
// own (the next change's, a leave's, the window's close) carries it again. Whole records are
// sent, so the latest save carries every change before it, and its answer alone decides.

export interface DelayedSave {
  // A change was made: the save goes out once the pause has passed.
  schedule: () => void;
  // Sends a waiting change now; settles when it is answered. Nothing is sent when none waits.
  flush: () => Promise<void>;
  // The last try before what the change belongs to goes off screen: sends a waiting change now
  // and forgets it, whatever the answer. The failure still reaches the notice.
  leave: () => Promise<void>;
  // The caller sent every change itself, in a call of its own; its answer decides as a save's.
  sentBy: (call: Promise<unknown>) => void;
  // Forgets a waiting change unsent (a fresh page, in tests).
  reset: () => void;
}

// `send` writes the record as the store holds it at that moment and settles to whether it was
// written; it answers undefined when there is nothing to write. The owner registers `flush` with
// the window's closing flush.
export function delayedSave(delayMs: number, send: () => Promise<boolean> | undefined): DelayedSave {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting = false;
  // Counts the saves sent; only the latest one's answer counts.
  let sends = 0;

  const stopTimer = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
  };

  const track = (call: Promise<unknown>): Promise<void> => {
    waiting = false;
    const mine = ++sends;
    return call.then(
      (written) => {
        if (written === false && mine === sends) waiting = true;
      },
      () => {
        if (mine === sends) waiting = true;
      },
    );
  };

  const flush = (): Promise<void> => {
    stopTimer();
    if (!waiting) return Promise.resolve();
    const call = send();
    if (call === undefined) {
      waiting = false;
      return Promise.resolve();
    }
    return track(call);
  };

  return {
    schedule: () => {
      waiting = true;
      stopTimer();
      timer = setTimeout(() => {
        timer = null;
        void flush();
      }, delayMs);
    },
    flush,
    leave: () => {
      const sent = flush();
      waiting = false;
      sends += 1;
      return sent;
    },
    sentBy: (call) => {
      stopTimer();
      void track(call);
    },
    reset: () => {
      stopTimer();
      waiting = false;
      sends += 1;
    },
  };
}
