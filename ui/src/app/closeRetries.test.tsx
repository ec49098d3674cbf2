import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAnnotationStore } from '../annotations/annotationStore';
import { makePage } from '../annotations/testing/annotationFixtures';
import type { AnnotationPage, Project } from '../api/types';
import { makeNote } from '../notes/testing/fakeNotes';
import { useNoteStore } from '../notes/noteStore';
import { usePatternStore } from '../patterns/patternStore';
import { flushForClose } from '../shell/flush';
import { installFakeBridge, type FakeBridge } from '../shell/testing/fakeBridge';
import { editedProject, useProjectStore } from '../stores/projectStore';
import { makeProject } from '../testing/fakeNative';
import { resetPage } from '../testing/resetStores';
import { SaveNotice } from './SaveNotice';

// The closing flush and the failed saves it sends again, through the stores that hold the
// knitter's changes: an open note's text, a page's markup, the project's details. The project's
// folder is gone until the disk comes back; every write fails until then.

const GONE = 'Not found: p1';
const hat = makeProject({ id: 'p1', title: 'Hat' });
const page = makePage({ pattern_id: 'pat-1', page: 0 });

beforeEach(() => {
  resetPage();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

interface Disk {
  bridge: FakeBridge;
  back: () => void;
  // From now on a write answers only after a while.
  slow: () => void;
  // The last record written by each command.
  written: Map<string, Record<string, unknown>>;
}

function startProject(): Disk {
  let gone = true;
  let lagMs = 0;
  const written = new Map<string, Record<string, unknown>>();
  const land = (command: string, args: Record<string, unknown>) => {
    if (gone) throw GONE;
    written.set(command, args);
    return null;
  };
  const write = (command: string) => (args: Record<string, unknown>) =>
    lagMs === 0 ? land(command, args) : new Promise((resolve) => setTimeout(resolve, lagMs)).then(() => land(command, args));
  const bridge = installFakeBridge({
    list_notes: () => [makeNote('n1', 'Gauge')],
    get_note_content: () => '',
    get_annotations: () => page,
    save_note: write('save_note'),
    save_annotations: write('save_annotations'),
    update_project: write('update_project'),
    save_pattern_position: write('save_pattern_position'),
  });
  useProjectStore.setState({ activeProjectId: hat.id, project: hat });
  usePatternStore.setState({ loadedForProjectId: hat.id, activePatternId: 'pat-1' });
  render(<SaveNotice />);
  return { bridge, back: () => (gone = false), slow: () => (lagMs = 300), written };
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

// What the knitter changes, in each store, and how it shows on disk.
const kinds: Array<{
  name: string;
  open: () => Promise<void>;
  change: (n: number) => void;
  onDisk: (disk: Disk) => unknown;
  expected: (n: number) => unknown;
}> = [
  {
    name: 'a note\'s text',
    open: async () => {
      useNoteStore.getState().attachPanel(hat.id);
      await settle();
      useNoteStore.getState().openNoteById('n1');
      await settle();
    },
    change: (n) => useNoteStore.getState().editContent(`Cast on ${n}`),
    onDisk: (disk) => disk.written.get('save_note')?.content,
    expected: (n) => `Cast on ${n}`,
  },
  {
    name: 'a page\'s markup',
    open: async () => {
      useAnnotationStore.getState().loadPage('pat-1', 0, hat.id);
      await settle();
    },
    change: (n) =>
      useAnnotationStore.getState().addShape({
        type: 'text', id: `t${n}`, x: 0.1, y: 0.1, normalized: true, text: `row ${n}`, color: '#000000', fontSize: 24, opacity: 1,
      }),
    onDisk: (disk) =>
      (JSON.parse((disk.written.get('save_annotations')?.annotation as AnnotationPage | undefined)?.markup_layer ?? '[]') as Array<{ text: string }>)
        .map((shape) => shape.text)
        .at(-1),
    expected: (n) => `row ${n}`,
  },
  {
    name: 'the project\'s details',
    open: async () => undefined,
    change: (n) => useProjectStore.getState().editProject({ title: `Hat ${n}` }),
    onDisk: (disk) => (disk.written.get('update_project')?.project as Project | undefined)?.title,
    expected: (n) => `Hat ${n}`,
  },
];

// Between closes: the notice closed, more changed, the disk back, the page saving its viewing
// position by itself (the notice pushed it down), a pause past the save's delay, or one just past
// it on a slow disk, so that the save is still on its way at the next step.
type Step =
  | { close: 'held' | 'goes' }
  | 'close the notice'
  | 'change'
  | 'disk back'
  | 'page moves'
  | 'pause'
  | 'pause, the save on its way';

const sequences: Array<{ name: string; steps: Step[]; written?: boolean }> = [
  { name: 'closed again at once', steps: [{ close: 'held' }, { close: 'goes' }] },
  { name: 'the notice closed', steps: [{ close: 'held' }, 'close the notice', { close: 'held' }, { close: 'goes' }] },
  { name: 'changed again', steps: [{ close: 'held' }, 'change', { close: 'held' }, { close: 'goes' }] },
  { name: 'the disk back', steps: [{ close: 'held' }, 'disk back', { close: 'goes' }], written: true },
  { name: 'the page moved by itself', steps: [{ close: 'held' }, 'page moves', { close: 'goes' }] },
  { name: 'the save failed in a pause first', steps: ['pause', { close: 'held' }, { close: 'goes' }] },
  { name: 'the save on its way at the first close', steps: ['pause, the save on its way', { close: 'held' }, { close: 'goes' }] },
  {
    name: 'the save failed in a pause, the notice closed, the disk back',
    steps: ['pause', 'close the notice', 'disk back', { close: 'goes' }],
    written: true,
  },
];

describe('a change whose save failed', () => {
  for (const kind of kinds) {
    it.each(sequences)(`${kind.name}: $name`, async ({ steps, written }) => {
      const user = userEvent.setup();
      const disk = startProject();
      await kind.open();
      let n = 1;
      kind.change(n);
      for (const [index, step] of steps.entries()) {
        if (step === 'close the notice') await user.click(screen.getByRole('button', { name: 'Close notice' }));
        else if (step === 'change') kind.change(++n);
        else if (step === 'disk back') disk.back();
        else if (step === 'page moves') usePatternStore.getState().setScrollPosition(0, 0.2);
        else if (step === 'pause, the save on its way') {
          disk.slow();
          await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
          expect(screen.queryByRole('alert'), 'no answer yet').toBeNull();
        } else if (step === 'pause') {
          await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
          expect(screen.getByRole('alert'), 'the failure told').toHaveTextContent(`Not saved: ${GONE}`);
        } else {
          let stays: boolean | undefined;
          await act(async () => {
            stays = await flushForClose();
          });
          expect(stays ? 'held' : 'goes', `step ${index}`).toBe(step.close);
          if (stays) expect(screen.getByRole('alert')).toHaveTextContent(`Not saved: ${GONE}`);
        }
      }
      expect(kind.onDisk(disk)).toBe(written ? kind.expected(n) : undefined);
    });
  }

  it('is sent again by the next change and by leaving, once each, and is forgotten after the last try', async () => {
    const disk = startProject();
    await kinds[0]!.open();
    useNoteStore.getState().editContent('k2');
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    const saves = () => disk.bridge.argsOf('save_note').map((args) => args.content);
    expect(saves()).toEqual(['k2']);
    // Leaving the note makes the last try; a close after that has nothing of it to send.
    act(() => useNoteStore.getState().closeNote());
    await settle();
    expect(saves()).toEqual(['k2', 'k2']);
    let stays: boolean | undefined;
    await act(async () => {
      stays = await flushForClose();
    });
    expect(stays).toBe(false);
    expect(saves()).toEqual(['k2', 'k2']);

    // The details' next change carries the failed one with it.
    useProjectStore.getState().editProject({ status: 'complete' });
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    disk.back();
    useProjectStore.getState().editProject({ tags: ['wool'] });
    await act(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(disk.written.get('update_project')?.project).toMatchObject({ status: 'complete', tags: ['wool'] });
    expect(editedProject(useProjectStore.getState())).toMatchObject({ status: 'complete', tags: ['wool'] });
    await act(async () => {
      stays = await flushForClose();
    });
    expect(disk.bridge.argsOf('update_project')).toHaveLength(2);
  });
});
