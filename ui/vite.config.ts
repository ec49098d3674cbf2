import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Library chunks by purpose; everything else (the page's own code and the libraries only it
// uses) stays in the main script. The asset generator checks for exactly these files.
// The CommonJS interop helpers go with React, which every other chunk already imports.
const canvasLibraries =
  /[\\/]node_modules[\\/](react|react-konva|konva|react-reconciler|scheduler|its-fine)[\\/]|^\0commonjsHelpers/;
const reactDom = /[\\/]node_modules[\\/]react-dom[\\/]/;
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
          if (reactDom.test(id)) return 'vendor-react';
          if (canvasLibraries.test(id)) return 'vendor-canvas';
          if (pdfLibrary.test(id)) return 'vendor-pdf';
          return undefined;
        },
      },
    },
  },
});
