import type { ProjectSummary } from '../api/types';
import { StatusBadge } from './StatusBadge';

export function ProjectCard({ project, onClick }: { project: ProjectSummary; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="w-full p-4 text-left transition-colors"
      style={{
        border: '1px solid var(--color-border)',
        background: 'var(--color-surface)',
        borderRadius: 'var(--radius-md)',
      }}
    >
      <div className="flex items-start justify-between gap-2">
        <span className="text-sm font-medium" style={{ color: 'var(--color-text)' }}>
          {project.title}
        </span>
        <StatusBadge status={project.status} />
      </div>
      {project.tags.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1">
          {project.tags.map((tag, i) => (
            <span
              key={`${i}:${tag}`}
              className="text-xs"
              style={{
                color: 'var(--color-text-muted)',
                background: 'var(--color-surface-alt)',
                padding: '2px 8px',
                borderRadius: 'var(--radius-lg)',
              }}
            >
              {tag}
            </span>
          ))}
        </div>
      )}
    </button>
  );
}
