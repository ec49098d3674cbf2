import type { ProjectSummary } from '../api/types';
import { ProjectCard } from './ProjectCard';

interface ProjectSectionProps {
  label: string;
  projects: ProjectSummary[];
  onSelect: (id: string) => void;
}

export function ProjectSection({ label, projects, onSelect }: ProjectSectionProps) {
  if (projects.length === 0) return null;
  return (
    <section aria-label={label}>
      <h2
        className="mb-3 text-xs font-semibold uppercase tracking-wider"
        style={{ color: 'var(--color-text-muted)' }}
      >
        {label}
      </h2>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
        {projects.map((project) => (
          <ProjectCard key={project.id} project={project} onClick={() => onSelect(project.id)} />
        ))}
      </div>
    </section>
  );
}
