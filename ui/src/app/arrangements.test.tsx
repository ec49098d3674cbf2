import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAnnotationStore } from '../annotations/annotationStore';
import { annotationFiles } from '../annotations/testing/annotationFixtures';
import type { AnnotationPage } from '../api/types';
import type { PageViewerProps } from '../patterns/viewerParts';
import { fakeProjectCommands } from '../projects/testing/fakeProjectCommands';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { useProjectStore } from '../stores/projectStore';
import { makeProject, summaryOf } from '../testing/fakeNative';
import { flushForClose } from '../shell/flush';
import { resetPage } from '../testing/resetStores';
import { ProjectScreen } from './ProjectScreen';

// Both arrangements of the project screen stay mounted, each with its own pattern pane and
// markup layer over the one annotation store; only the pattern panes are real here.
vi.mock('../counters/CountersPanel', () => ({ CountersPanel: () => null }));
vi.mock('../counters/TimerWidget', () => ({ TimerWidget: () => null }));
vi.mock('../notes/NotesPanel', () => ({ NotesPanel: () => <div>notes</div> }));
vi.mock('../patterns/PatternList', () => ({ PatternList: () => null }));
vi.mock('../patterns/PageViewer', async () => {
  const { Fragment, useEffect, useState } = await import('react');
  const { usePatternStore } = await import('../patterns/patternStore');
  return {
    // As the real viewer: a layer anew for each page and zoom setting, none until that setting's
    // picture has loaded.
    PageViewer: ({ pattern, projectId, overlay }: PageViewerProps) => {
      const page = usePatternStore((s) => s.currentPage);
      const setting = `${page}:${usePatternStore((s) => s.patternZoom)}`;
      const [loaded, setLoaded] = useState(setting);
      useEffect(() => {
        const timer = setTimeout(() => setLoaded(setting), 30);
        return () => clearTimeout(timer);
      }, [setting]);
      return (
        <div data-testid="page-box">
          {loaded === setting && (
            <Fragment key={setting}>{overlay({ patternId: pattern.id, page, projectId, width: 600, height: 800 })}</Fragment>
          )}
        </div>
      );
    },
  };
});

const UNREADABLE = "This page's markup can't be opened";
const GARBLED = 'JSON error: expected value at line 1 column 1';
const sock = makeProject({ id: 'p1', title: 'Sock', pattern_ids: ['a'] });
const pattern = {
  version: 1, id: 'a', title: 'A', filename: 'a.pdf', file_type: 'pdf', page_count: 3, created_at: '2026-01-01T00:00:00+00:00',
};

beforeEach(resetPage);

// The screen on the sock project, its pattern's first page stored as `unreadable` says.
function showScreen(unreadable: Record<string, string> = {}) {
  const annotations = annotationFiles({}, ['p1'], unreadable);
  const bridge = installFakeBridge({ ...fakeProjectCommands([sock]).handlers, ...annotations.handlers })
    .answer('list_patterns', [pattern])
    .answer('save_pattern_position', null);
  useProjectStore.setState({ projects: [summaryOf(sock)], activeProjectId: sock.id });
  render(<ProjectScreen projectId={sock.id} onOpenSettings={() => undefined} />);
  return { bridge, annotations };
}

const landscape = () => within(screen.getByTestId('landscape-layout'));
const portrait = () => within(screen.getByTestId('portrait-layout'));
const landscapePage = () => landscape().getByTestId('page-box');

// The portrait tab bar leaves the Pattern tab: the portrait pattern pane and its layer go.
const leavePortraitPattern = () => act(() => useProjectStore.getState().setActiveTab('notes'));

// A line dragged over the landscape page with the Draw tool, as far as a canvas takes it.
function dragStroke() {
  act(() => useAnnotationStore.getState().setTool('draw'));
  const target = landscapePage().querySelector('.konvajs-content') ?? landscapePage();
  fireEvent.mouseDown(target, { clientX: 60, clientY: 80 });
  fireEvent.mouseMove(target, { clientX: 120, clientY: 160 });
  fireEvent.mouseUp(target, { clientX: 120, clientY: 160 });
}

const pastSaveDelay = () => act(() => new Promise((resolve) => setTimeout(resolve, 650)));

describe('a pattern page shown in both arrangements', () => {
  it('keeps a page whose markup can\'t be read boxed and undrawable once one arrangement\'s pane goes', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup();
    const { bridge } = showScreen({ 'p1/a-p0': GARBLED });
    await waitFor(() => expect(screen.getAllByRole('heading', { name: UNREADABLE })).toHaveLength(2));

    leavePortraitPattern();
    expect(portrait().queryByTestId('page-box')).toBeNull();
    const box = landscape().getByRole('alert');
    expect(within(box).getByRole('heading')).toHaveTextContent(UNREADABLE);
    expect(box).toHaveTextContent(GARBLED);
    expect(landscapePage().querySelector('.konvajs-content')).toBeNull();

    // Open, the box keeps the toolbar's place, and nothing drawn is sent.
    await user.click(landscape().getByRole('button', { name: 'Show annotations' }));
    expect(landscape().queryByRole('toolbar', { name: 'Annotation tools' })).toBeNull();
    expect(landscape().getByRole('alert')).toBe(box);
    dragStroke();
    await pastSaveDelay();
    expect(useAnnotationStore.getState().tool).toBe('navigate');
    expect(bridge.names()).not.toContain('save_annotations');

    // Its way out still acts on the page on screen.
    await user.click(within(box).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(bridge.argsOf('get_annotations').length).toBeGreaterThanOrEqual(2));
    expect(landscape().getByRole('alert')).toHaveTextContent(GARBLED);
  });

  it('installs a record still on its way when one arrangement\'s pane goes, and saves what is drawn on it', async () => {
    const { bridge, annotations } = showScreen();
    const answers = bridge.hold('get_annotations');
    await waitFor(() => expect(answers.length).toBeGreaterThan(0));
    // On its way, no canvas takes a stroke the page has no record for.
    expect(landscapePage().querySelector('.konvajs-content')).toBeNull();

    leavePortraitPattern();
    await act(async () => answers.forEach((release) => release()));
    await waitFor(() => expect(landscapePage().querySelector('.konvajs-content')).not.toBeNull());
    dragStroke();
    await pastSaveDelay();
    const saved = bridge.argsOf('save_annotations').map((args) => args.annotation as AnnotationPage);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ pattern_id: 'a', page: 0 });
    expect(JSON.parse(saved[0]!.markup_layer)).toEqual([expect.objectContaining({ type: 'line', normalized: true })]);
    expect(annotations.file('p1', 'a', 0)?.markup_layer).toBe(saved[0]!.markup_layer);
  });
});

describe.each([
  { name: 'both arrangements showing the page', portraitPane: true },
  { name: 'the landscape one alone', portraitPane: false },
])('a line whose save failed, zoomed in $name', ({ portraitPane }) => {
  it('stays on the page, waiting, and is written by the close once the disk is back', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup();
    const { bridge, annotations } = showScreen();
    const canvas = () => landscapePage().querySelector('.konvajs-content');
    const lines = () => JSON.parse(annotations.file('p1', 'a', 0)?.markup_layer ?? '[]') as unknown[];
    await waitFor(() => expect(canvas()).not.toBeNull());
    dragStroke();
    await pastSaveDelay();
    expect(lines()).toHaveLength(1);

    bridge.fail('save_annotations', 'Not found: p1');
    dragStroke();
    await pastSaveDelay();
    expect(bridge.argsOf('save_annotations')).toHaveLength(2);
    if (!portraitPane) leavePortraitPattern();

    const reads = bridge.argsOf('get_annotations').length;
    await user.click(landscape().getByRole('button', { name: 'Zoom in' }));
    await waitFor(() => expect(canvas()).toBeNull());
    await waitFor(() => expect(canvas()).not.toBeNull());
    // Neither a last try nor a fresh read: the page was never left.
    expect(bridge.argsOf('save_annotations')).toHaveLength(2);
    expect(bridge.argsOf('get_annotations')).toHaveLength(reads);
    expect(useAnnotationStore.getState().shapes).toHaveLength(2);

    bridge.on('save_annotations', annotations.handlers.save_annotations!);
    let stays: boolean | undefined;
    await act(async () => {
      stays = await flushForClose();
    });
    expect(stays).toBe(false);
    expect(lines()).toHaveLength(2);
  });
});
