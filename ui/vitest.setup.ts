import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  // Node-environment tests (build scripts) have no DOM.
  if (typeof window === 'undefined') return;
  cleanup();
  delete window.__PURLWICK_IPC__;
});
