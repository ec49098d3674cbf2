import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { askWorkspacePathEarly } from './app/earlyPath';
import { ErrorBoundary } from './ErrorBoundary';
import { ErrorOverlay } from './ErrorOverlay';
import { installFlush } from './shell/flush';
import '../styles/index.css';

// The shell asks the page to write its pending delayed saves before the window closes.
installFlush();
askWorkspacePathEarly();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
    <ErrorOverlay />
  </StrictMode>,
);
