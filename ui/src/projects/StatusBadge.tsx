import type { ProjectStatus } from '../api/types';
import { Badge } from '../kit/Badge';

export const statusBadgeStyles: Record<ProjectStatus, { label: string; className: string }> = {
  active: { label: 'Active', className: 'text-success bg-success/20 border-success/30' },
  hibernating: { label: 'Hibernating', className: 'text-warning bg-warning/20 border-warning/30' },
  complete: { label: 'Complete', className: 'text-muted-foreground bg-muted border-border' },
};

export const statusSections: ReadonlyArray<{ status: ProjectStatus; label: string }> = (
  ['active', 'hibernating', 'complete'] as const
).map((status) => ({ status, label: statusBadgeStyles[status].label }));

export function StatusBadge({ status }: { status: ProjectStatus }) {
  const style = statusBadgeStyles[status];
  return (
    <Badge variant="outline" className={style.className}>
      {style.label}
    </Badge>
  );
}
