// Records and an in-memory annotation store of the native side, for the annotation tests.

import type { AnnotationPage, NavigationBar } from '../../api/types';
import type { FakeHandler } from '../../shell/testing/fakeBridge';
import { checkId, FOLDER_IN_PLACE } from '../../testing/nativeRules';

export function makePage(fields: Partial<AnnotationPage> = {}): AnnotationPage {
  return {
    version: 1,
    pattern_id: 'pat-1',
    page: 0,
    navigation_bars: [],
    markup_layer: '[]',
    updated_at: '2026-01-01T00:00:00+00:00',
    ...fields,
  };
}

export function makeBar(fields: Partial<NavigationBar> = {}): NavigationBar {
  return {
    id: 'nav-1',
    axis: 'horizontal',
    position: 0.5,
    color: '#3b82f6',
    opacity: 0.4,
    thickness: 6,
    ...fields,
  };
}

// Files by "<project>/<pattern>-p<page>", answered like the native commands: a page without a
// file gets a default record that is not written, a save lands where its own record says, a bar
// saved without a thickness gets the default one, and ids that would name no folder are refused.
// A read or a save in a project that does not exist is refused too: the projects of the seeded
// files exist, and `projects` names others that exist without a file yet. `unreadable` holds files
// that are there but fail to read, with the error text the read gives; a save replaces one, but
// not a folder in its place.
export function annotationFiles(
  initial: Record<string, AnnotationPage> = {},
  projects: string[] = [],
  unreadable: Record<string, string> = {},
) {
  const files = new Map<string, AnnotationPage>(Object.entries(initial));
  const broken = new Map(Object.entries(unreadable));
  const projectOf = (key: string) => key.slice(0, key.indexOf('/'));
  const existing = new Set([...projects, ...[...files.keys(), ...broken.keys()].map(projectOf)]);
  const key = (projectId: string, patternId: string, page: number) => `${projectId}/${patternId}-p${page}`;
  const handlers: Record<string, FakeHandler> = {
    get_annotations: (args) => {
      const { patternId, page, projectId } = args as { patternId: string; page: number; projectId: string };
      checkId(projectId);
      checkId(patternId);
      // A project that isn't there has no page never saved: its file may be where its folder went.
      if (!existing.has(projectId)) throw `Not found: ${projectId}`;
      const failure = broken.get(key(projectId, patternId, page));
      if (failure !== undefined) throw failure;
      return (
        files.get(key(projectId, patternId, page)) ??
        makePage({ pattern_id: patternId, page, updated_at: '2026-01-01T00:00:00+00:00' })
      );
    },
    save_annotations: (args) => {
      const { annotation, projectId } = args as { annotation: AnnotationPage; projectId: string };
      checkId(projectId);
      checkId(annotation.pattern_id);
      if (!existing.has(projectId)) throw `Not found: ${projectId}`;
      const navigation_bars = annotation.navigation_bars.map((bar) => ({ ...bar, thickness: bar.thickness ?? 6 }));
      if (broken.get(key(projectId, annotation.pattern_id, annotation.page)) === FOLDER_IN_PLACE) throw FOLDER_IN_PLACE;
      broken.delete(key(projectId, annotation.pattern_id, annotation.page));
      files.set(key(projectId, annotation.pattern_id, annotation.page), { ...annotation, navigation_bars });
      return null;
    },
  };
  // The file changed on disk by someone else: a record that reads, or the error of one that doesn't.
  const replaceFile = (projectId: string, patternId: string, page: number, file: AnnotationPage | string) => {
    if (typeof file === 'string') {
      broken.set(key(projectId, patternId, page), file);
    } else {
      broken.delete(key(projectId, patternId, page));
      files.set(key(projectId, patternId, page), file);
    }
  };
  return {
    files,
    handlers,
    file: (projectId: string, patternId: string, page: number) => files.get(key(projectId, patternId, page)),
    replaceFile,
  };
}
