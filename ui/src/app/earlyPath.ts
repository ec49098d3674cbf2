import { workspaceApi } from '../api/commands';

let asked: Promise<string | null> | null = null;

// Sends get_workspace_path as the main script runs, so the answer travels while React mounts.
// A failure waits for whoever takes the answer.
export function askWorkspacePathEarly(): void {
  asked = workspaceApi.getPath();
  asked.catch(() => {});
}

// The early question's answer, once; undefined when none was asked (or it was taken).
export function takeEarlyWorkspacePath(): Promise<string | null> | undefined {
  const answer = asked ?? undefined;
  asked = null;
  return answer;
}
