import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

function Broken(): never {
  const error = new RangeError('row out of range');
  error.stack = 'RangeError: row out of range\n    at Broken (counter.tsx:1:1)';
  throw error;
}

describe('ErrorBoundary', () => {
  it('replaces its children with the error, its stack and the component stack', () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <header>Title bar</header>
        <Broken />
      </ErrorBoundary>,
    );

    expect(screen.queryByText('Title bar')).toBeNull();
    const block = document.querySelector('pre')!;
    const text = block.textContent!;
    expect(
      text.startsWith(
        'RangeError: row out of range\n\nRangeError: row out of range\n    at Broken (counter.tsx:1:1)\n\n--- component stack ---\n',
      ),
    ).toBe(true);
    expect(text).toMatch(/at Broken/);
    expect(text.split('--- component stack ---')[1]).toMatch(/Broken/);
    expect(block).toHaveStyle({ color: 'rgb(255, 255, 255)', background: 'rgb(68, 0, 0)' });

    const report = consoleError.mock.calls.find((call) => call[0] === '[ErrorBoundary] caught:');
    expect(report).toBeDefined();
    expect((report![1] as Error).message).toBe('row out of range');
    expect(report![2]).toMatch(/Broken/);
  });

  it('renders its children while nothing has failed', () => {
    render(
      <ErrorBoundary>
        <p>All well</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText('All well')).toBeInTheDocument();
  });
});
