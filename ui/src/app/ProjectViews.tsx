// Everything the window shows once a workspace is known, in its own script: the first frame (the
// workspace chooser) waits only for the frame's own code.
export { AppShell } from './AppShell';
export { ProjectScreen } from './ProjectScreen';
export { ProjectList } from '../projects/ProjectList';
export { SettingsModal } from '../settings/SettingsModal';
