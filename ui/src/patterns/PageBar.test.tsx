import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PatternMeta } from '../api/types';
import { resetPage } from '../testing/resetStores';
import { PageBar } from './PageBar';
import { usePatternStore } from './patternStore';

beforeEach(resetPage);

const pattern = (fields: Partial<PatternMeta> = {}): PatternMeta => ({
  version: 1,
  id: 'p',
  title: 'Chart',
  filename: 'chart.pdf',
  file_type: 'pdf',
  page_count: null,
  created_at: '2026-01-01T00:00:00+00:00',
  ...fields,
});

function renderBar(meta: PatternMeta = pattern(), annotationsOpen = false, onToggle = () => {}) {
  return render(<PageBar pattern={meta} annotationsOpen={annotationsOpen} onToggleAnnotations={onToggle} />);
}

describe('PageBar', () => {
  it('shows the page group only for more than one page, counting the record, then the live count, then 1', () => {
    const cases: { pageCount: number | null; live: number | null; text: string | null }[] = [
      { pageCount: null, live: null, text: null },
      { pageCount: 1, live: null, text: null },
      { pageCount: null, live: 12, text: '1 / 12' },
      { pageCount: 3, live: 12, text: '1 / 3' },
    ];
    for (const { pageCount, live, text } of cases) {
      usePatternStore.setState({ livePageCount: live, currentPage: 0 });
      const { unmount } = renderBar(pattern({ page_count: pageCount }));
      if (text === null) {
        expect(screen.queryByRole('button', { name: '‹ Prev' })).toBeNull();
      } else {
        expect(screen.getByText(text)).toBeInTheDocument();
      }
      unmount();
    }
  });

  it('pages within the bounds and disables the buttons at the ends', async () => {
    const user = userEvent.setup();
    renderBar(pattern({ page_count: 3 }));
    const prev = screen.getByRole('button', { name: '‹ Prev' });
    const next = screen.getByRole('button', { name: 'Next ›' });
    expect(prev).toBeDisabled();
    expect(screen.getByText('1 / 3')).toBeInTheDocument();
    await user.click(next);
    await user.click(next);
    expect(usePatternStore.getState().currentPage).toBe(2);
    expect(screen.getByText('3 / 3')).toBeInTheDocument();
    expect(next).toBeDisabled();
    await user.click(prev);
    expect(usePatternStore.getState().currentPage).toBe(1);
  });

  it('steps the zoom from the size on screen and clamps only at the far end', async () => {
    const user = userEvent.setup();
    const cases: { zoom: number; display: number; button: 'Zoom in' | 'Zoom out'; expected: number }[] = [
      { zoom: 0, display: 0.63, button: 'Zoom in', expected: 0.7 },
      { zoom: 0, display: 0.63, button: 'Zoom out', expected: 0.5 },
      { zoom: -1, display: 1, button: 'Zoom in', expected: 1.1 },
      { zoom: 4, display: 1, button: 'Zoom in', expected: 4 },
      { zoom: 0.1, display: 1, button: 'Zoom out', expected: 0.1 },
      { zoom: 1.25, display: 1, button: 'Zoom in', expected: 1.4 },
      // A fit to height measured above 4 stays above 4 after one step out.
      { zoom: 0, display: 5.2, button: 'Zoom out', expected: 5.1 },
    ];
    for (const { zoom, display, button, expected } of cases) {
      usePatternStore.setState({ patternZoom: zoom, displayZoom: display });
      const { unmount } = renderBar();
      await user.click(screen.getByRole('button', { name: button }));
      expect(usePatternStore.getState().patternZoom).toBe(expected);
      unmount();
    }
  });

  it('shows the effective zoom on the slider with "Fit" or the percentage as tooltip', () => {
    const cases: { zoom: number; display: number; value: string; tooltip: string }[] = [
      { zoom: 0, display: 0.63, value: '63', tooltip: 'Fit' },
      { zoom: -1, display: 1, value: '100', tooltip: 'Fit' },
      { zoom: 1.25, display: 0.63, value: '125', tooltip: '125%' },
    ];
    for (const { zoom, display, value, tooltip } of cases) {
      usePatternStore.setState({ patternZoom: zoom, displayZoom: display });
      const { unmount } = renderBar();
      const slider = screen.getByRole('slider', { name: 'Zoom' });
      expect(slider).toHaveValue(value);
      expect(slider).toHaveAttribute('title', tooltip);
      unmount();
    }
    renderBar();
    fireEvent.change(screen.getByRole('slider', { name: 'Zoom' }), { target: { value: '250' } });
    expect(usePatternStore.getState().patternZoom).toBe(2.5);
  });

  it('switches the fit modes and marks only the mode in use', async () => {
    const user = userEvent.setup();
    usePatternStore.setState({ patternZoom: 1.5 });
    renderBar();
    const portrait = screen.getByRole('button', { name: 'Portrait' });
    const landscape = screen.getByRole('button', { name: 'Landscape' });
    expect(portrait).toHaveAttribute('title', 'Fit to height (portrait)');
    expect(landscape).toHaveAttribute('title', 'Fit to width (landscape)');
    expect(portrait).toHaveAttribute('aria-pressed', 'false');
    expect(landscape).toHaveAttribute('aria-pressed', 'false');
    await user.click(landscape);
    expect(usePatternStore.getState().patternZoom).toBe(-1);
    expect(landscape).toHaveAttribute('aria-pressed', 'true');
    expect(landscape).toHaveStyle({ background: 'var(--color-primary)' });
    await user.click(portrait);
    expect(usePatternStore.getState().patternZoom).toBe(0);
    expect(portrait).toHaveAttribute('aria-pressed', 'true');
    expect(landscape).toHaveAttribute('aria-pressed', 'false');
  });

  it('names the annotation button by state and leaves the action to the pane', async () => {
    const user = userEvent.setup();
    const onToggle = vi.fn();
    const { rerender } = renderBar(pattern(), false, onToggle);
    await user.click(screen.getByRole('button', { name: 'Show annotations' }));
    expect(onToggle).toHaveBeenCalledTimes(1);
    rerender(<PageBar pattern={pattern()} annotationsOpen onToggleAnnotations={onToggle} />);
    expect(screen.getByRole('button', { name: 'Hide annotations' })).toHaveAttribute('title', 'Hide annotations');
  });
});
