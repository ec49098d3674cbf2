import { useEffect, useRef, useState } from 'react';
import { workspaceApi } from './api/commands';

type PathAnswer = { value: string | null } | null;

// Start-up only for now: asks the native side for the workspace folder and shows the answer.
export function App() {
  const [answer, setAnswer] = useState<PathAnswer>(null);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // Left uncaught on purpose: a failure here is listed by the error overlay.
    void workspaceApi.getPath().then((value) => setAnswer({ value }));
  }, []);

  if (answer === null) return null;
  return (
    <main style={{ padding: 16 }}>
      <p>Workspace: {answer.value ?? 'null'}</p>
    </main>
  );
}
