// Placeholder until this view is built; renders nothing.

export function CountersPanel(_props: { projectId: string; expanded: boolean }): null {
  return null;
}
