import { create } from 'zustand';
import type { ProjectSummary } from '../api/types';

export type PortraitTab = 'pattern' | 'patterns' | 'metadata' | 'notes';

export interface ProjectState {
  projects: ProjectSummary[];
  // The open project; null shows the project list.
  activeProjectId: string | null;
  activeTab: PortraitTab;
  setProjects: (projects: ProjectSummary[]) => void;
  setActiveProject: (id: string | null) => void;
  setActiveTab: (tab: PortraitTab) => void;
}

export const initialProjectState = {
  projects: [] as ProjectSummary[],
  activeProjectId: null,
  activeTab: 'pattern' as PortraitTab,
};

export const useProjectStore = create<ProjectState>()((set) => ({
  ...initialProjectState,
  setProjects: (projects) => set({ projects }),
  // Opening or closing a project always starts the portrait tabs on the pattern again.
  setActiveProject: (activeProjectId) => set({ activeProjectId, activeTab: 'pattern' }),
  setActiveTab: (activeTab) => set({ activeTab }),
}));
