// Placeholder until this view is built; renders nothing.

export function NotesPanel(_props: { projectId: string }): null {
  return null;
}
