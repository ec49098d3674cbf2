// Placeholder until this view is built; renders nothing.

export function AnnotationToolbar(_props: Record<string, never>): null {
  return null;
}
