import { GlobalWorkerOptions } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import type { PatternMeta } from '../api/types';

// Older web views lack URL.parse, which pdf.js uses.
const urlStatics = URL as unknown as { parse?: (url: string, base?: string) => URL | null };
if (typeof urlStatics.parse !== 'function') {
  urlStatics.parse = (url: string, base?: string) => {
    try {
      return new URL(url, base);
    } catch {
      return null;
    }
  };
}

GlobalWorkerOptions.workerSrc = workerUrl;

export interface PdfJsViewerProps {
  pattern: PatternMeta;
  projectId: string;
  onScrollChange: (x: number, y: number) => void;
}

export default function PdfJsViewer(_props: PdfJsViewerProps) {
  return <div className="text-sm">Loading…</div>;
}
