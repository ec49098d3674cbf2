import type { ReactNode } from 'react';
import { useProjectStore } from '../stores/projectStore';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { PortraitTabBar } from './PortraitTabBar';

// Frames the current view under the title bar and places the portrait tab bar.
export function AppShell({ children }: { children: ReactNode }) {
  const projectOpen = useProjectStore((s) => s.activeProjectId !== null);
  const countersBottom = useWorkspaceStore((s) => s.portraitCountersBottom);
  return (
    <div className="flex min-h-0 flex-1 flex-col overflow-hidden" style={{ background: 'var(--color-bg)' }}>
      <main className="min-h-0 flex-1 overflow-hidden">{children}</main>
      {projectOpen && !countersBottom && <PortraitTabBar borderTop safeAreaBottom />}
      {projectOpen && countersBottom && (
        <div className="hidden portrait:block" style={{ height: 'env(safe-area-inset-bottom)' }} />
      )}
      <div className="hidden landscape:block" style={{ paddingBottom: 'env(safe-area-inset-bottom)' }} />
    </div>
  );
}
