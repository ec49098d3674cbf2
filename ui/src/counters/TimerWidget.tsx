// Placeholder until this view is built; renders nothing.

export function TimerWidget(_props: { projectId: string }): null {
  return null;
}
