import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Library chunks by purpose; the page's own code is split in two: the main script (the window
// frame and the workspace chooser, all the first frame needs) and the project views, loaded on
// demand. The asset generator checks for exactly these files.
// The CommonJS interop helpers go with React, which every other chunk already imports.
const reactLibraries = /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]|^\0commonjsHelpers/;
const canvasLibraries = /[\\/]node_modules[\\/](react-konva|konva|react-reconciler|its-fine)[\\/]/;
const pdfLibrary = /[\\/]node_modules[\\/]pdfjs-dist[\\/]/;

export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      // The main script's exports keep the on-demand viewer reachable.
      preserveEntrySignatures: 'exports-only',
      output: {
        manualChunks(id) {
          if (reactLibraries.test(id)) return 'vendor-react';
          if (canvasLibraries.test(id)) return 'vendor-canvas';
          if (pdfLibrary.test(id)) return 'vendor-pdf';
          return undefined;
        },
      },
    },
  },
});
