import { lazy } from 'react';

// Fetched only when a PDF first needs the in-page viewer; Vite's preload step loads the viewer's
// library chunks before importing it.
export const LazyPdfJsViewer = lazy(() => import('./PdfJsViewer'));
