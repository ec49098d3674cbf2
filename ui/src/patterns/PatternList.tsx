// Placeholder until this view is built; renders nothing.
import type { Project } from '../api/types';
export function PatternList(_props: { project: Project; onProjectUpdate: (project: Project) => void }): null {
  return null;
}
