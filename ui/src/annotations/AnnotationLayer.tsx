// Placeholder until this view is built; renders nothing.
import type { PatternMeta } from '../api/types';
export function AnnotationLayer(_props: { pattern: PatternMeta; projectId: string; width: number; height: number }): null {
  return null;
}
