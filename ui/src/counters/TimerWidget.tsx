import { useEffect, useState } from 'react';
import { mergeClasses } from '../kit/mergeClasses';
import { ReadFailure } from '../kit/ReadFailure';
import { formatDuration } from './formatDuration';
import { useTimerStore } from './timerStore';

// Whole seconds from `start` to the page's clock; a start in the future (or unreadable) gives 0.
function secondsSince(start: string): number {
  const seconds = Math.floor((Date.now() - Date.parse(start)) / 1000);
  return Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
}

// The project's work timer. The native side keeps the time; this only shows it and counts the
// running session's seconds on screen. Every mounted timer shows the one record of the timer store.
// Compact (above counters that share the height with the pattern): one line in a low window.
export function TimerWidget({ projectId, compact = false }: { projectId: string; compact?: boolean }) {
  const status = useTimerStore((s) => s.status);
  const readError = useTimerStore((s) => s.readError);
  const show = useTimerStore((s) => s.show);
  const { start, stop, reset, retry, startOver } = useTimerStore.getState();
  const total = status?.total_seconds ?? null;
  const activeStart = status?.active_session_started_at ?? null;
  // Redraws once a second while a session runs; the running seconds are read from the clock at
  // each draw, so they never lag behind a new start.
  const [, setTick] = useState(0);

  useEffect(() => {
    show(projectId);
  }, [projectId, show]);

  useEffect(() => {
    if (activeStart === null) return;
    const interval = setInterval(() => setTick((tick) => tick + 1), 1000);
    return () => clearInterval(interval);
  }, [activeStart]);

  if (readError !== null) {
    // No time and no timer buttons: each of them would write over the hours the file holds. Only a
    // start over, once confirmed, replaces the file.
    return (
      <ReadFailure
        title="The timer can't be read"
        reason={readError}
        onRetry={() => retry(projectId)}
        startOver={{
          question: 'Start the timer over?',
          message: "The stored timer file will be replaced by a new timer at 00:00. The time recorded in it can't be brought back by Purlwick.",
          onConfirm: () => startOver(projectId),
        }}
        className={mergeClasses(
          'flex shrink-0 flex-col gap-1 border-b px-3 py-2 text-xs',
          compact && 'short:flex-row short:items-center short:gap-2 short:py-0.5',
        )}
        style={{ borderColor: 'var(--color-border)', background: 'var(--color-surface)' }}
      />
    );
  }

  if (total === null) {
    return (
      <div className="text-xs" style={{ color: 'var(--color-text-muted)' }}>
        Loading…
      </div>
    );
  }

  const running = activeStart !== null;
  const buttonPadding = mergeClasses('py-1', compact && 'short:py-0.5');
  const elapsed = running ? secondsSince(activeStart) : 0;
  return (
    <div
      className={mergeClasses('flex shrink-0 items-center gap-2 border-b px-3 py-2', compact && 'short:py-0.5')}
      style={{ borderColor: 'var(--color-border)', background: 'var(--color-surface)' }}
    >
      <div className={mergeClasses('flex flex-col', compact && 'short:flex-row short:items-baseline short:gap-2')}>
        <span
          role="timer"
          className="font-mono text-xl font-semibold tabular-nums leading-none"
          style={{ color: 'var(--color-text)' }}
        >
          {formatDuration(total + elapsed)}
        </span>
        {running && (
          <span className={mergeClasses('mt-0.5 text-xs', compact && 'short:mt-0')} style={{ color: 'var(--color-success)' }}>
            +{formatDuration(elapsed)}
          </span>
        )}
      </div>
      <div className="ml-auto flex gap-1.5">
        <button
          type="button"
          title="Reset timer"
          onClick={() => reset(projectId)}
          className={mergeClasses('rounded-md px-2 text-xs', buttonPadding)}
          style={{ background: 'var(--color-surface-alt)', color: 'var(--color-text-muted)' }}
        >
          Reset
        </button>
        {running ? (
          <button
            type="button"
            onClick={() => stop(projectId)}
            className={mergeClasses('rounded-md px-3 text-xs font-medium', buttonPadding)}
            style={{ background: 'var(--color-danger)', color: 'var(--color-primary-fg)' }}
          >
            Stop
          </button>
        ) : (
          <button
            type="button"
            onClick={() => start(projectId)}
            className={mergeClasses('rounded-md px-3 text-xs font-medium', buttonPadding)}
            style={{ background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }}
          >
            Start
          </button>
        )}
      </div>
    </div>
  );
}
