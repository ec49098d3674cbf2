import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAnnotationStore } from '../annotations/annotationStore';
import { annotationFiles } from '../annotations/testing/annotationFixtures';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { useProjectStore } from '../stores/projectStore';
import type { PageViewerProps } from '../patterns/viewerParts';
import { PatternWithAnnotations } from './PatternWithAnnotations';

// A page box of fixed size holding what is laid over the first page.
vi.mock('../patterns/PageViewer', () => ({
  PageViewer: ({ pattern, projectId, overlay }: PageViewerProps) => (
    <div data-testid="page-box">
      viewer
      {overlay({ patternId: pattern.id, page: 0, projectId, width: 600, height: 800 })}
    </div>
  ),
}));

const pattern = {
  version: 1,
  id: 'a',
  title: 'A',
  filename: 'a.pdf',
  file_type: 'pdf',
  page_count: 3,
  created_at: '2026-01-01T00:00:00+00:00',
};

const UNREADABLE = "This page's markup can't be opened";

function withPatterns(unreadable: Record<string, string> = {}): FakeBridge {
  return installFakeBridge(annotationFiles({}, ['p1'], unreadable).handlers)
    .answer('list_patterns', [pattern])
    .answer('save_pattern_position', null);
}

beforeEach(() => {
  resetPage();
});

async function showPane() {
  const project = makeProject({ id: 'p1', title: 'Hat', pattern_ids: ['a'] });
  useProjectStore.setState({ activeProjectId: project.id, project });
  render(<PatternWithAnnotations project={project} />);
  await screen.findByText('viewer');
  await act(async () => {});
}

const toolbar = () => screen.queryByRole('toolbar', { name: 'Annotation tools' });
// Whether `first` comes before `second` in the page.
const before = (first: Element, second: Element) => (first.compareDocumentPosition(second) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;

describe('PatternWithAnnotations', () => {
  it('opens the toolbar, and closes it with the tool back on navigate', async () => {
    const user = userEvent.setup();
    withPatterns();
    await showPane();
    expect(toolbar()).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Show annotations' }));
    expect(toolbar()).toBeInTheDocument();
    act(() => useAnnotationStore.getState().setTool('draw'));
    await user.click(screen.getByRole('button', { name: 'Hide annotations' }));
    expect(toolbar()).toBeNull();
    expect(useAnnotationStore.getState().tool).toBe('navigate');
  });

  it('tells why a page takes no markup between the page and the bars below it, in the toolbar\'s place, and takes no stroke', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup();
    const bridge = withPatterns({ 'p1/a-p0': 'JSON error: expected value at line 1 column 1' });
    await showPane();
    const pageBox = screen.getByTestId('page-box');
    const notice = screen.getByRole('alert');
    expect(within(notice).getByRole('heading')).toHaveTextContent(UNREADABLE);
    expect(pageBox).not.toContainElement(notice);
    expect(pageBox.querySelector('[data-testid="markup-canvas"]')).toBeNull();
    expect(before(pageBox, notice)).toBe(true);
    expect(before(notice, screen.getByRole('button', { name: 'Show annotations' }))).toBe(true);

    // Open, the box keeps the place of the tools, which would take nothing, and a drag over the
    // page draws and sends nothing.
    await user.click(screen.getByRole('button', { name: 'Show annotations' }));
    expect(screen.getByRole('alert')).toBe(notice);
    expect(toolbar()).toBeNull();
    act(() => useAnnotationStore.getState().setTool('draw'));
    fireEvent.mouseDown(pageBox, { clientX: 60, clientY: 80 });
    fireEvent.mouseMove(pageBox, { clientX: 120, clientY: 160 });
    fireEvent.mouseUp(pageBox, { clientX: 120, clientY: 160 });
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(useAnnotationStore.getState().tool).toBe('navigate');
    expect(bridge.names()).not.toContain('save_annotations');

    // Read at last, the tools are back in their place.
    bridge.answer('get_annotations', { version: 1, pattern_id: 'a', page: 0, navigation_bars: [], markup_layer: '[]', updated_at: 'x' });
    await user.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('toolbar', { name: 'Annotation tools' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
