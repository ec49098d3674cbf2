import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAnnotationStore } from '../annotations/annotationStore';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { useProjectStore } from '../stores/projectStore';
import { PatternWithAnnotations } from './PatternWithAnnotations';

vi.mock('../patterns/PageViewer', () => ({ PageViewer: () => <p>viewer</p> }));
vi.mock('../annotations/AnnotationToolbar', () => ({ AnnotationToolbar: () => <div>annotation toolbar</div> }));

const pattern = {
  version: 1,
  id: 'a',
  title: 'A',
  filename: 'a.pdf',
  file_type: 'pdf',
  page_count: 3,
  created_at: '2026-01-01T00:00:00+00:00',
};

beforeEach(() => {
  resetPage();
  installFakeBridge().answer('list_patterns', [pattern]).answer('save_pattern_position', null);
});

describe('PatternWithAnnotations', () => {
  it('opens the toolbar, and closes it with the tool back on navigate', async () => {
    const user = userEvent.setup();
    const project = makeProject({ id: 'p1', title: 'Hat', pattern_ids: ['a'] });
    useProjectStore.setState({ activeProjectId: project.id, project });
    render(<PatternWithAnnotations project={project} />);
    await screen.findByText('viewer');
    expect(screen.queryByText('annotation toolbar')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Show annotations' }));
    expect(screen.getByText('annotation toolbar')).toBeInTheDocument();
    act(() => useAnnotationStore.getState().setTool('draw'));
    await user.click(screen.getByRole('button', { name: 'Hide annotations' }));
    expect(screen.queryByText('annotation toolbar')).toBeNull();
    expect(useAnnotationStore.getState().tool).toBe('navigate');
  });
});
