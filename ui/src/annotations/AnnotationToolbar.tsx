// The row of annotation controls under the page: the tool, the navigation bars (add, and edit
// the selected one) and the colour, width, font size and opacity of new markup.

import { Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { NavigationBar } from '../api/types';
import { mergeClasses } from '../kit/mergeClasses';
import { sameColor } from '../kit/shownColor';
import { barThickness, useAnnotationStore, type AnnotationTool } from './annotationStore';
import { MAX_BAR_THICKNESS, MIN_BAR_THICKNESS } from './NavigationBarView';

const TOOLS: { id: AnnotationTool; label: string }[] = [
  { id: 'navigate', label: 'Highlight' },
  { id: 'draw', label: 'Draw' },
  { id: 'text', label: 'Text' },
  { id: 'erase', label: 'Erase' },
];

export const BAR_COLORS = ['#f59e0b', '#ef4444', '#22c55e', '#3b82f6', '#8b5cf6', '#ec4899', '#000000', '#ffffff'];

export const MARKUP_COLORS = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#22c55e',
  '#3b82f6',
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#000000',
  '#ffffff',
  '#c2723a',
  '#64748b',
];

function Rule() {
  return <div aria-hidden className="h-5 w-px shrink-0 bg-border" />;
}

function SliderLabel({ children }: { children: ReactNode }) {
  return <span className="text-xs text-muted-foreground">{children}</span>;
}

function Swatch({ color, marked, title, onPick }: { color: string; marked: boolean; title?: string; onPick: () => void }) {
  return (
    <button
      type="button"
      aria-label={color}
      aria-pressed={marked}
      title={title}
      onClick={onPick}
      className={mergeClasses(
        'h-5 w-5 shrink-0 rounded-full border transition-transform',
        marked ? 'scale-[1.2] border-[var(--color-text)]' : 'border-border',
      )}
      style={{ background: color }}
    />
  );
}

interface SliderProps {
  label: string;
  min: number;
  max: number;
  value: number;
  onValue: (value: number) => void;
}

function Slider({ label, min, max, value, onValue }: SliderProps) {
  return (
    <input
      type="range"
      aria-label={label}
      min={min}
      max={max}
      step={1}
      value={value}
      onChange={(event) => onValue(Number(event.target.value))}
      className="w-16 accent-[var(--color-primary)]"
    />
  );
}

const plainButton =
  'rounded-md bg-[var(--color-surface-alt)] px-2 py-1 text-xs font-medium text-[var(--color-text)]';

function BarControls({ bar }: { bar: NavigationBar }) {
  const change = (next: NavigationBar) => {
    const store = useAnnotationStore.getState();
    store.updateNavBar(next);
    store.scheduleSave();
  };
  return (
    <>
      <Rule />
      {BAR_COLORS.map((color) => (
        <Swatch key={color} color={color} marked={sameColor(bar.color, color)} onPick={() => change({ ...bar, color })} />
      ))}
      <SliderLabel>Size</SliderLabel>
      <Slider
        label="Size"
        min={MIN_BAR_THICKNESS}
        max={MAX_BAR_THICKNESS}
        value={Math.round(barThickness(bar))}
        onValue={(thickness) => change({ ...bar, thickness })}
      />
      <SliderLabel>α</SliderLabel>
      <Slider
        label="α"
        min={10}
        max={90}
        value={Math.round(bar.opacity * 100)}
        onValue={(value) => change({ ...bar, opacity: value / 100 })}
      />
      <button
        type="button"
        className={mergeClasses(plainButton, 'inline-flex items-center text-[var(--color-danger)]')}
        onClick={() => {
          const store = useAnnotationStore.getState();
          store.deleteNavBar(bar.id);
          store.setSelectedBarId(null);
        }}
      >
        <Trash2 aria-hidden size={12} />
        {' Remove'}
      </button>
    </>
  );
}

function HighlightControls() {
  const addNavBar = useAnnotationStore((s) => s.addNavBar);
  const selectedBar = useAnnotationStore((s) =>
    s.selectedBarId === null ? undefined : s.annotation?.navigation_bars.find((bar) => bar.id === s.selectedBarId),
  );
  return (
    <>
      <Rule />
      <button type="button" className={plainButton} onClick={() => addNavBar('horizontal')}>
        Horizontal
      </button>
      <button type="button" className={plainButton} onClick={() => addNavBar('vertical')}>
        Vertical
      </button>
      {selectedBar ? (
        <BarControls bar={selectedBar} />
      ) : (
        <span className="text-xs text-muted-foreground">Click a bar to edit</span>
      )}
    </>
  );
}

function MarkupControls({ tool }: { tool: 'draw' | 'text' }) {
  const strokeColor = useAnnotationStore((s) => s.strokeColor);
  const strokeWidth = useAnnotationStore((s) => s.strokeWidth);
  const fontSize = useAnnotationStore((s) => s.fontSize);
  const toolOpacity = useAnnotationStore((s) => s.toolOpacity);
  const { setStrokeColor, setStrokeWidth, setFontSize, setToolOpacity } = useAnnotationStore.getState();
  return (
    <>
      <Rule />
      {MARKUP_COLORS.map((color) => (
        <Swatch key={color} color={color} title={color} marked={strokeColor === color} onPick={() => setStrokeColor(color)} />
      ))}
      {tool === 'draw' ? (
        <>
          <SliderLabel>W</SliderLabel>
          <Slider label="W" min={1} max={20} value={strokeWidth} onValue={setStrokeWidth} />
          <span className="inline-block w-4 text-xs">{strokeWidth}</span>
        </>
      ) : (
        <>
          <SliderLabel>Size</SliderLabel>
          <Slider label="Size" min={12} max={96} value={fontSize} onValue={setFontSize} />
          <span className="inline-block w-6 text-xs">{fontSize}</span>
        </>
      )}
      <SliderLabel>α</SliderLabel>
      <Slider
        label="α"
        min={10}
        max={100}
        value={Math.round(toolOpacity * 100)}
        onValue={(value) => setToolOpacity(value / 100)}
      />
    </>
  );
}

export function AnnotationToolbar(_props: Record<string, never>) {
  const tool = useAnnotationStore((s) => s.tool);
  const setTool = useAnnotationStore((s) => s.setTool);
  return (
    <div
      role="toolbar"
      aria-label="Annotation tools"
      className="flex shrink-0 flex-wrap items-center gap-1.5 border-b border-border bg-[var(--color-surface)] px-3 py-2"
    >
      {TOOLS.map(({ id, label }) => (
        <button
          key={id}
          type="button"
          aria-pressed={tool === id}
          onClick={() => setTool(id)}
          className={mergeClasses(
            'rounded-md px-2 py-1 text-xs font-medium',
            tool === id
              ? 'bg-[var(--color-primary)] text-[var(--color-primary-fg)]'
              : 'bg-[var(--color-surface-alt)] text-[var(--color-text)]',
          )}
        >
          {label}
        </button>
      ))}
      {tool === 'navigate' && <HighlightControls />}
      {(tool === 'draw' || tool === 'text') && <MarkupControls tool={tool} />}
    </div>
  );
}
