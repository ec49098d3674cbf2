import { useEffect, useState } from 'react';
import { ImportConflictDialog } from './bundles/ImportConflictDialog';
import { useExportAll, useProjectImport } from './bundles/useBundleFlows';
import { Button } from '../kit/Button';
import { NewProjectDialog } from './NewProjectDialog';
import { ProjectSection } from './ProjectSection';
import { useProjectStore } from '../stores/projectStore';
import { statusSections } from './StatusBadge';

export function ProjectList({ onOpenSettings }: { onOpenSettings: () => void }) {
  const projects = useProjectStore((s) => s.projects);
  const loadProjects = useProjectStore((s) => s.loadProjects);
  const setActiveProject = useProjectStore((s) => s.setActiveProject);
  const [newOpen, setNewOpen] = useState(false);
  const { importing, conflict, failure, importBundle, overwrite, keepAllExisting } = useProjectImport();
  const { exporting, exportAll } = useExportAll();

  useEffect(() => {
    void loadProjects();
  }, [loadProjects]);

  return (
    <div className="h-full min-h-full overflow-y-auto" style={{ background: 'var(--color-bg)' }}>
      <header className="p-8" style={{ borderBottom: '1px solid var(--color-border)' }}>
        <div className="mx-auto flex max-w-4xl flex-wrap items-center justify-between gap-2">
          <h1 className="text-2xl font-semibold" style={{ color: 'var(--color-text)' }}>
            Purlwick
          </h1>
          <div className="flex flex-wrap items-center gap-2">
            <Button variant="outline" size="sm" disabled={importing} onClick={() => void importBundle()}>
              {importing ? 'Importing…' : 'Import'}
            </Button>
            <Button variant="outline" size="sm" disabled={exporting} onClick={() => void exportAll()}>
              {exporting ? 'Exporting…' : 'Export All'}
            </Button>
            <Button onClick={() => setNewOpen(true)}>+ New Project</Button>
            <button
              type="button"
              title="Settings"
              aria-label="Open settings"
              onClick={onOpenSettings}
              style={{
                padding: 8,
                color: 'var(--color-text-muted)',
                background: 'var(--color-surface-alt)',
                borderRadius: 'var(--radius-lg)',
              }}
            >
              ⚙
            </button>
          </div>
        </div>
        {failure !== null && (
          <p role="alert" className="mx-auto mt-2 max-w-4xl break-all text-sm" style={{ color: 'var(--color-danger)' }}>
            {failure}
          </p>
        )}
      </header>
      <div className="p-8">
        <div className="mx-auto max-w-4xl">
          {projects.length === 0 ? (
            <div className="py-24 text-center" style={{ color: 'var(--color-text-muted)' }}>
              <div style={{ fontSize: 48 }}>🧶</div>
              <p className="font-medium">No projects yet</p>
              <p className="text-sm">Create your first project to get started.</p>
            </div>
          ) : (
            <div className="flex flex-col gap-10">
              {statusSections.map(({ status, label }) => (
                <ProjectSection
                  key={status}
                  label={label}
                  projects={projects.filter((project) => project.status === status)}
                  onSelect={setActiveProject}
                />
              ))}
            </div>
          )}
        </div>
      </div>
      <NewProjectDialog open={newOpen} onClose={() => setNewOpen(false)} />
      {conflict !== null && (
        <ImportConflictDialog conflict={conflict} onConfirm={overwrite} onSkipAll={keepAllExisting} />
      )}
    </div>
  );
}
