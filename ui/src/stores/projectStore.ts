import { create } from 'zustand';
import { bundlesApi, patternsApi, projectsApi } from '../api/commands';
import type { ImportResult, Project, ProjectSummary } from '../api/types';
import { isProjectGone, patternsDeletedInRun } from '../api/writeFailures';
import { delayedSave } from '../shell/delayedSave';
import { registerFlush } from '../shell/flush';
import { useWorkspaceStore } from './workspaceStore';

export type PortraitTab = 'pattern' | 'patterns' | 'metadata' | 'notes';

// The fields the details editor changes.
export type EditedFields = Pick<Project, 'title' | 'status' | 'yarn' | 'needles' | 'tags' | 'timer_enabled'>;

export const PROJECT_SAVE_DELAY_MS = 500;

export interface ProjectState {
  projects: ProjectSummary[];
  // The open project; null shows the project list.
  activeProjectId: string | null;
  activeTab: PortraitTab;
  // The open project's record as last stored (null until loaded), or why it could not be read.
  project: Project | null;
  projectError: string | null;
  // Changes made to the open project that no stored record holds yet: entered but waiting for
  // their save, or sent and not yet answered. The title is kept as typed.
  edits: Partial<Project>;
  setProjects: (projects: ProjectSummary[]) => void;
  // Fetches the project list; a failure reaches the console and leaves the list as it was.
  loadProjects: () => Promise<void>;
  // Creates a project, fetches the list again and opens the new one; rejects with the failure.
  createProject: (title: string) => Promise<void>;
  setActiveProject: (id: string | null) => void;
  setActiveTab: (tab: PortraitTab) => void;
  loadProject: (id: string) => void;
  // Imports a bundle (a path, or its bytes on Android); the caller fetches the list again when
  // its import ends. Answers the outcome, or null; rejects with the failure.
  importBundle: (filePath: string | null, overwriteIds: string[], bytes: number[] | null) => Promise<ImportResult | null>;
  // Each answers the written file's path, or rejects with the failure.
  exportProject: (projectId: string) => Promise<string>;
  exportAll: () => Promise<string>;
  // Every tag of every project, unique and sorted; a failure reaches the console and gives null.
  loadTags: () => Promise<string[] | null>;
  // Takes the changes at once and saves them after the delay (a blank title is shown but not saved).
  editProject: (changes: Partial<EditedFields>) => void;
  // Leaving the name field: a blank name gives way to the stored one, others lose outer spaces.
  settleTitle: () => void;
  // Adds or removes a pattern id in a project's record: the open project's copy is sent with any
  // waiting change; a project no longer open is read and written back as stored. Either waits
  // for the changes to that record before it. The pattern import shows an attach's failure itself.
  attachPattern: (projectId: string, patternId: string) => Promise<void>;
  detachPattern: (projectId: string, patternId: string) => Promise<void>;
  // Closes the open project (sending every waiting save), then deletes it. The list drops it once
  // the native side has deleted it (or found it gone already); a refused delete leaves it listed.
  deleteProject: () => Promise<void>;
}

export const initialProjectState = {
  projects: [] as ProjectSummary[],
  activeProjectId: null,
  activeTab: 'pattern' as PortraitTab,
  project: null as Project | null,
  projectError: null as string | null,
  edits: {} as Partial<Project>,
};

// The open project as the editor shows it: the stored record with the changes on top.
export function editedProject(state: Pick<ProjectState, 'project' | 'edits'>): Project | null {
  return state.project === null ? null : { ...state.project, ...state.edits };
}

// The record a save sends: the stored copy with every change made so far; a blank name is never
// sent, the stored one stands in for it.
function recordToSend(project: Project, edits: Partial<Project>): Project {
  const title = (edits.title ?? project.title).trim();
  return { ...project, ...edits, title: title === '' ? project.title : title };
}

// The native side runs commands side by side, so a read and write of one project's record must
// not overlap another: each change, and each load that must see them, waits for the one before.
// The first in line starts at once, in the same step.
let recordTurns = new Map<string, Promise<unknown>>();

function inTurn<T>(projectId: string, task: () => Promise<T>): Promise<T> {
  const before = recordTurns.get(projectId);
  const run = before === undefined ? task() : before.then(task);
  const done = run.catch(() => undefined);
  recordTurns.set(projectId, done);
  void done.then(() => {
    if (recordTurns.get(projectId) === done) recordTurns.delete(projectId);
  });
  return run;
}

// Closing the window waits for the changes still in line, so none is left unsent.
registerFlush(() => Promise.all([...recordTurns.values()]));

// The open project's record as the page holds it, when that project's copy is loaded.
function heldRecord(projectId: string): { project: Project; edits: Partial<Project> } | null {
  const { project, edits } = useProjectStore.getState();
  return project?.id === projectId ? { project, edits } : null;
}

// Writes the open project in its turn, built from the store's copy as it is then (the copy as it
// was now, if the project has closed by then); the answer makes the sent record the stored one
// while that project's copy is still loaded.
function sendProject(shownByCaller = false): Promise<void> | undefined {
  const { project, edits } = useProjectStore.getState();
  if (project === null) return undefined;
  const closing = { project, edits };
  return inTurn(project.id, () => writeHeld(heldRecord(project.id) ?? closing, shownByCaller));
}

function writeHeld({ project, edits }: { project: Project; edits: Partial<Project> }, shownByCaller = false): Promise<void> {
  const record = recordToSend(project, edits);
  const sent = { ...edits };
  return projectsApi.update(record, shownByCaller).then(() => {
    const now = useProjectStore.getState();
    if (now.project?.id !== record.id) return;
    // Changes made while the save was on its way stay.
    const left: Partial<Project> = { ...now.edits };
    for (const key of Object.keys(sent) as Array<keyof Project>) {
      if (left[key] === sent[key]) delete left[key];
    }
    useProjectStore.setState({ project: record, edits: left });
  });
}

// The open project's changes, until a save of them is written.
const detailsSave = delayedSave(PROJECT_SAVE_DELAY_MS, () =>
  sendProject()?.then(
    () => true,
    (reason: unknown) => {
      console.error('Failed to save project:', reason);
      return false;
    },
  ),
);
registerFlush(detailsSave.flush);

// The project lists asked for so far, and for each project deleted in this run how many had been
// asked for when its delete was answered: a list asked for before that may have been read before
// the delete, and must not bring the project back.
let listsAsked = 0;
let deletedAfterList = new Map<string, number>();

function listProjects(): Promise<ProjectSummary[]> {
  const asked = ++listsAsked;
  return projectsApi.list().then((projects) =>
    projects.filter((project) => asked > (deletedAfterList.get(project.id) ?? 0)),
  );
}

// Back to a freshly loaded page (tests): the store's initial values and no waiting save.
export function resetProjectStore(): void {
  detailsSave.reset();
  recordTurns = new Map();
  listsAsked = 0;
  deletedAfterList = new Map();
  useProjectStore.setState(initialProjectState);
}

export const useProjectStore = create<ProjectState>()((set, get) => {
  // A change sent with every other change of the open project, in a call of the caller's own.
  const sendNow = (shownByCaller: boolean): Promise<void> => {
    const call = sendProject(shownByCaller) ?? Promise.resolve();
    detailsSave.sentBy(call);
    return call;
  };

  // A change to the open project's copy is made at once and written with it; any other project
  // is read and written back in its turn, or changed in the copy if it has been loaded by then.
  const changePatterns = (
    projectId: string,
    change: (ids: string[]) => string[],
    shownByCaller: boolean,
  ): Promise<void> => {
    const changeHeld = () => {
      const held = heldRecord(projectId);
      if (held === null) return false;
      set({ edits: { ...held.edits, pattern_ids: change(held.edits.pattern_ids ?? held.project.pattern_ids) } });
      return true;
    };
    if (changeHeld()) return sendNow(shownByCaller);
    return inTurn(projectId, async () => {
      if (changeHeld()) {
        const call = writeHeld(heldRecord(projectId)!, shownByCaller);
        detailsSave.sentBy(call);
        return call;
      }
      const stored = await projectsApi.get(projectId);
      await projectsApi.update({ ...stored, pattern_ids: change(stored.pattern_ids) }, shownByCaller);
    });
  };

  return {
    ...initialProjectState,
    setProjects: (projects) => set({ projects }),
    loadProjects: () =>
      listProjects().then(
        (projects) => set({ projects }),
        (reason: unknown) => console.error('Failed to load projects:', reason),
      ),
    createProject: async (title) => {
      const project = await projectsApi.create(title);
      set({ projects: await listProjects() });
      get().setActiveProject(project.id);
    },
    // Opening or closing a project always starts the portrait tabs on the pattern again. A change
    // still waiting for its save is sent before the project's copy goes.
    setActiveProject: (activeProjectId) => {
      if (activeProjectId !== get().activeProjectId) void detailsSave.leave();
      set({ activeProjectId, activeTab: 'pattern', project: null, projectError: null, edits: {} });
    },
    setActiveTab: (activeTab) => set({ activeTab }),

    loadProject: (id) => {
      set({ project: null, projectError: null, edits: {} });
      // Read after any change to the record still on its way, so the copy holds it; sent with the
      // touch when none is. An answer for a project no longer open is dropped.
      const readable = inTurn(id, () =>
        projectsApi.get(id).then(
          (record) => {
            if (get().activeProjectId === id) set({ project: record });
            return true;
          },
          (reason: unknown) => {
            if (get().activeProjectId === id) set({ projectError: String(reason) });
            return false;
          },
        ),
      );
      // A project that cannot be read (removed since the last run) says so on its screen: the
      // touch failing with it is no news for the notice.
      projectsApi
        .touch(id, readable.then((read) => !read))
        .catch((reason: unknown) => console.error('Failed to touch project:', reason));
    },

    importBundle: async (filePath, overwriteIds, bytes) => {
      const result = await bundlesApi.importProject(filePath, overwriteIds, bytes);
      // The answer names projects only: the patterns it brought back are found by listing them,
      // so that their failures count again (see writeFailures).
      if (result !== null && result.imported.length > 0 && patternsDeletedInRun()) {
        patternsApi.list().catch((reason: unknown) => console.error('Failed to load patterns:', reason));
      }
      return result;
    },
    exportProject: (projectId) => bundlesApi.exportProject(projectId),
    exportAll: () => bundlesApi.exportAll(),

    loadTags: () =>
      projectsApi.listAllTags().catch((reason: unknown) => {
        console.error('Failed to load tags:', reason);
        return null;
      }),

    editProject: (changes) => {
      if (get().project === null) return;
      set({ edits: { ...get().edits, ...changes } });
      if (changes.title !== undefined && changes.title.trim() === '' && Object.keys(changes).length === 1) return;
      detailsSave.schedule();
    },

    settleTitle: () => {
      const { edits } = get();
      if (edits.title === undefined) return;
      const trimmed = edits.title.trim();
      if (trimmed !== '') {
        set({ edits: { ...edits, title: trimmed } });
        return;
      }
      const rest = { ...edits };
      delete rest.title;
      set({ edits: rest });
    },

    attachPattern: (projectId, patternId) => changePatterns(projectId, (ids) => [...ids, patternId], true),
    detachPattern: (projectId, patternId) =>
      changePatterns(projectId, (ids) => ids.filter((id) => id !== patternId), false),

    deleteProject: async () => {
      const { project } = get();
      if (project === null) return;
      // Closing first sends every waiting save ahead of the deletion, so none lands after it.
      get().setActiveProject(null);
      try {
        await projectsApi.delete(project.id);
      } catch (reason) {
        // Removed outside the app already: nothing of it is left to list.
        if (!isProjectGone(project.id, reason)) {
          console.error('Failed to delete project:', reason);
          return;
        }
      }
      deletedAfterList.set(project.id, listsAsked);
      set({ projects: get().projects.filter((entry) => entry.id !== project.id) });
    },
  };
});

// Calls `listener` with the id of the project that was open each time it closes: back to the
// list, deleted, another project opened, or another workspace. The project store has moved on
// already; the listener sends what it still has waiting for that project, then forgets it.
export function whenProjectCloses(listener: (closedId: string) => void): () => void {
  return useProjectStore.subscribe((state, previous) => {
    if (previous.activeProjectId !== null && state.activeProjectId !== previous.activeProjectId) {
      listener(previous.activeProjectId);
    }
  });
}

// A project belongs to its workspace folder: another folder closes it.
useWorkspaceStore.subscribe((state, previous) => {
  if (state.path !== previous.path && useProjectStore.getState().activeProjectId !== null) {
    useProjectStore.getState().setActiveProject(null);
  }
});
