import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

const local = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.ts', './src/testing/canvasContext.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'],
    restoreMocks: true,
    // CI machines can be small and busy: a slow test is not a failing one.
    testTimeout: 20_000,
    hookTimeout: 20_000,
    // Konva's package entry for Node wants the native `canvas` package; under jsdom the browser
    // build is the right one (it draws through the stand-in 2D context of the setup file).
    alias: [
      { find: /^react-konva$/, replacement: local('./node_modules/react-konva/es/ReactKonva.js') },
      { find: /^konva$/, replacement: local('./node_modules/konva/lib/index.js') },
    ],
    server: { deps: { inline: ['react-konva'] } },
  },
});
