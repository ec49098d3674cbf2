import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ErrorBoundary } from './ErrorBoundary';
import { ErrorOverlay } from './ErrorOverlay';
import '../styles/index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
    <ErrorOverlay />
  </StrictMode>,
);

// Keeps the on-demand viewer chunk in the build until the page viewer imports it.
export { LazyPdfJsViewer } from './patterns/lazyPdfJsViewer';
