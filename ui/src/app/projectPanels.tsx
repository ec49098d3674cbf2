import type { ReactNode } from 'react';
import type { Project } from '../api/types';
import { CountersPanel } from '../counters/CountersPanel';
import { NotesPanel } from '../notes/NotesPanel';
import { PatternList } from '../patterns/PatternList';
import { PatternWithAnnotations } from './PatternWithAnnotations';
import { ProjectDetails } from '../projects/ProjectDetails';
import type { PortraitTab } from '../stores/projectStore';

// Where a panel can be chosen: a tab of the portrait tab bar, a tab of the landscape aside.
export type PanelPlace = 'portrait' | 'aside';

export type PanelId = PortraitTab | 'counters';

export interface PanelContext {
  project: Project;
  hasPatterns: boolean;
}

export interface ProjectPanel {
  id: PanelId;
  label: string;
  placement: ReadonlyArray<PanelPlace>;
  render: (context: PanelContext) => ReactNode;
}

// The screen sizes this box, never its content, so a change inside (a counter's new number) lays
// out the box alone rather than the whole screen and the pattern beside it.
const scrolling = (content: ReactNode) => (
  <div className="min-h-0 flex-1 overflow-y-auto" style={{ contain: 'size layout' }}>
    {content}
  </div>
);

// Every panel of the project screen, in tab order. The portrait counters block and the landscape
// pattern area are not tabs: the screen places them itself.
export const projectPanels: ReadonlyArray<ProjectPanel> = [
  {
    id: 'counters',
    label: 'Counters',
    placement: ['aside'],
    render: ({ project, hasPatterns }) => (
      <>
        {scrolling(<CountersPanel projectId={project.id} expanded={!hasPatterns} />)}
        <PatternList project={project} />
      </>
    ),
  },
  { id: 'pattern', label: 'Pattern', placement: ['portrait'], render: ({ project }) => <PatternWithAnnotations project={project} /> },
  {
    id: 'patterns',
    label: 'Pattern Select',
    placement: ['portrait'],
    render: ({ project }) => scrolling(<PatternList project={project} />),
  },
  { id: 'metadata', label: 'Details', placement: ['portrait', 'aside'], render: () => scrolling(<ProjectDetails />) },
  {
    id: 'notes',
    label: 'Notes',
    placement: ['portrait', 'aside'],
    render: ({ project }) => <NotesPanel projectId={project.id} />,
  },
];

export function panelsFor(place: PanelPlace): ReadonlyArray<ProjectPanel> {
  return projectPanels.filter((panel) => panel.placement.includes(place));
}
