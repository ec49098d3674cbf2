// Placeholder until this view is built; renders nothing.
import type { Project } from '../api/types';
export function PatternPane(_props: { project: Project }): null {
  return null;
}
