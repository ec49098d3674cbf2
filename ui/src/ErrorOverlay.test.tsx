import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ErrorOverlay } from './ErrorOverlay';

function rejectUnhandled(reason: unknown) {
  // jsdom never raises this event by itself; the web view does.
  const event = new Event('unhandledrejection');
  Object.assign(event, { reason, promise: Promise.resolve() });
  act(() => {
    window.dispatchEvent(event);
  });
}

function raiseError(init: ErrorEventInit) {
  act(() => {
    window.dispatchEvent(new ErrorEvent('error', init));
  });
}

const entries = () => Array.from(document.querySelectorAll('pre')).map((p) => p.textContent);

describe('ErrorOverlay', () => {
  it('shows nothing while no failure has happened', () => {
    const { container } = render(<ErrorOverlay />);
    expect(container).toBeEmptyDOMElement();
  });

  it('lists failures in order of arrival, in their entry forms', () => {
    render(<ErrorOverlay />);
    rejectUnhandled('Workspace not configured');
    const failure = new Error('boom');
    failure.stack = 'Error: boom\n    at tick (timer.ts:3:7)';
    rejectUnhandled(failure);
    const thrown = new TypeError('x is undefined');
    thrown.stack = 'TypeError: x is undefined\n    at onClick (list.tsx:9:2)';
    raiseError({ message: 'Uncaught TypeError: x is undefined', filename: 'purlwick://localhost/assets/index.js', lineno: 12, colno: 34, error: thrown });
    raiseError({ message: 'Script error.', filename: '', lineno: 0, colno: 0 });

    expect(entries()).toEqual([
      '[unhandledrejection] Workspace not configured',
      '[unhandledrejection] boom\nError: boom\n    at tick (timer.ts:3:7)',
      '[error @ purlwick://localhost/assets/index.js:12:34] Uncaught TypeError: x is undefined\nTypeError: x is undefined\n    at onClick (list.tsx:9:2)',
      '[error @ :0:0] Script error.',
    ]);
  });

  it('turns a reason that is not an error into its text form', () => {
    render(<ErrorOverlay />);
    rejectUnhandled(42);
    rejectUnhandled(null);
    expect(entries()).toEqual(['[unhandledrejection] 42', '[unhandledrejection] null']);
  });

  it('empties the list with "clear" and disappears', async () => {
    const user = userEvent.setup();
    const { container } = render(<ErrorOverlay />);
    rejectUnhandled('first');
    rejectUnhandled('second');
    expect(entries()).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: 'clear' }));
    expect(container).toBeEmptyDOMElement();
    rejectUnhandled('third');
    expect(entries()).toEqual(['[unhandledrejection] third']);
  });

  it('stops listening once unmounted', () => {
    const { unmount } = render(<ErrorOverlay />);
    unmount();
    rejectUnhandled('late');
    expect(entries()).toEqual([]);
  });
});
