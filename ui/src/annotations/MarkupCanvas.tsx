// The page's free-hand lines and texts on one canvas layer, and the input of the three markup
// tools. With "navigate" the canvas takes no input at all, so the page scrolls and pans.

import type Konva from 'konva';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Layer, Line, Stage, Text } from 'react-konva';
import { useAnnotationStore } from './annotationStore';
import {
  drawnFontSize,
  isDrawable,
  linePixels,
  makeShapeId,
  normalizePoints,
  textPixels,
  type LineShape,
  type MarkupShape,
  type TextShape,
} from './markupLayer';

const COMMIT_GUARD_MS = 300;

type StageEvent = Konva.KonvaEventObject<MouseEvent | TouchEvent | PointerEvent | Event>;

interface TextBox {
  x: number;
  y: number;
  // The text shape taken out of the list for editing, with its place there.
  editing: { shape: MarkupShape; index: number } | null;
}

function touchCount(event: Event): number {
  const touches = (event as TouchEvent).touches;
  return touches ? touches.length : 0;
}

function pointerOf(event: StageEvent): { x: number; y: number } | null {
  return event.target.getStage()?.getPointerPosition() ?? null;
}

export function MarkupCanvas({ width, height }: { width: number; height: number }) {
  const tool = useAnnotationStore((s) => s.tool);
  const shapes = useAnnotationStore((s) => s.shapes);
  const strokeColor = useAnnotationStore((s) => s.strokeColor);
  const strokeWidth = useAnnotationStore((s) => s.strokeWidth);
  const fontSize = useAnnotationStore((s) => s.fontSize);
  const toolOpacity = useAnnotationStore((s) => s.toolOpacity);

  const strokePoints = useRef<number[]>([]);
  const liveLine = useRef<Konva.Line>(null);
  const [drawing, setDrawing] = useState(false);
  const drawingRef = useRef(false);

  const [textBox, setTextBox] = useState<TextBox | null>(null);
  const [text, setText] = useState('');
  const textBoxRef = useRef<TextBox | null>(null);
  const textRef = useRef('');
  const commitGuard = useRef(false);
  const guardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const size = useRef({ width, height });
  size.current = { width, height };

  textBoxRef.current = textBox;
  textRef.current = text;

  useEffect(() => {
    if (textBox) field.current?.focus();
  }, [textBox]);

  // A mouse button let go outside the page box never reaches the stage; it still ends the stroke,
  // so the line does not go on growing when the pointer comes back with the button up.
  useEffect(() => {
    if (!drawing) return undefined;
    const finish = () => {
      if (drawingRef.current) finishStroke();
    };
    window.addEventListener('mouseup', finish);
    return () => window.removeEventListener('mouseup', finish);
  });

  // An edit left open when the canvas goes away (page step, zoom, another pattern) puts the text
  // back, so the page's next save cannot drop it.
  useEffect(
    () => () => {
      if (guardTimer.current !== null) clearTimeout(guardTimer.current);
      const box = textBoxRef.current;
      if (box?.editing) restoreEdited(box.editing);
    },
    [],
  );

  if (width <= 0 || height <= 0) return null;

  function restoreEdited(editing: { shape: MarkupShape; index: number }) {
    const store = useAnnotationStore.getState();
    const list = [...store.shapes];
    list.splice(Math.min(editing.index, list.length), 0, editing.shape);
    store.setShapes(list);
    store.scheduleSave();
  }

  function openBox(box: TextBox, initial: string) {
    textBoxRef.current = box;
    textRef.current = initial;
    setTextBox(box);
    setText(initial);
  }

  function closeBox() {
    textBoxRef.current = null;
    textRef.current = '';
    setTextBox(null);
    setText('');
  }

  function commitBox() {
    const box = textBoxRef.current;
    if (!box) return;
    const typed = textRef.current.trim();
    const store = useAnnotationStore.getState();
    const { width: boxWidth, height: boxHeight } = size.current;
    if (typed !== '') {
      const shape: TextShape = {
        type: 'text',
        id: makeShapeId(),
        x: box.x / boxWidth,
        y: box.y / boxHeight,
        normalized: true,
        text: typed,
        color: store.strokeColor,
        fontSize: store.fontSize,
        opacity: store.toolOpacity,
      };
      store.setShapes([...store.shapes, shape]);
      store.scheduleSave();
    } else if (box.editing) {
      // An edited text emptied on purpose: its removal is a change of the page.
      store.scheduleSave();
    }
    closeBox();
    commitGuard.current = true;
    if (guardTimer.current !== null) clearTimeout(guardTimer.current);
    guardTimer.current = setTimeout(() => {
      commitGuard.current = false;
      guardTimer.current = null;
    }, COMMIT_GUARD_MS);
  }

  function cancelBox() {
    const box = textBoxRef.current;
    closeBox();
    if (box?.editing) restoreEdited(box.editing);
  }

  function endStroke() {
    strokePoints.current = [];
    drawingRef.current = false;
    setDrawing(false);
  }

  function onPress(event: StageEvent) {
    if (useAnnotationStore.getState().tool !== 'draw') return;
    if (touchCount(event.evt) > 1) return;
    const point = pointerOf(event);
    if (!point) return;
    strokePoints.current = [point.x, point.y];
    drawingRef.current = true;
    setDrawing(true);
  }

  function onMove(event: StageEvent) {
    if (!drawingRef.current) return;
    // A second finger hands the gesture to the viewer's pinch zoom.
    if (touchCount(event.evt) > 1) {
      endStroke();
      return;
    }
    const point = pointerOf(event);
    if (!point) return;
    strokePoints.current = [...strokePoints.current, point.x, point.y];
    const line = liveLine.current;
    if (line) {
      line.points(strokePoints.current);
      line.getLayer()?.batchDraw();
    }
  }

  function onRelease(event: StageEvent) {
    // The canvas handles the touch itself; the mouse events a browser makes up after a tap would
    // reach the stage as a second click (and close a text box the tap just opened).
    if (event.evt.type === 'touchend' && event.evt.cancelable) event.evt.preventDefault();
    finishStroke();
  }

  function finishStroke() {
    if (drawingRef.current && strokePoints.current.length >= 4) {
      const store = useAnnotationStore.getState();
      const shape: LineShape = {
        type: 'line',
        id: makeShapeId(),
        points: normalizePoints(strokePoints.current, size.current),
        normalized: true,
        color: store.strokeColor,
        strokeWidth: store.strokeWidth,
        opacity: store.toolOpacity,
      };
      store.setShapes([...store.shapes, shape]);
      store.scheduleSave();
    }
    endStroke();
  }

  function onStageClick(event: StageEvent) {
    if (useAnnotationStore.getState().tool !== 'text') return;
    if (textBoxRef.current) {
      commitBox();
      return;
    }
    if (commitGuard.current) return;
    const point = pointerOf(event);
    if (!point) return;
    openBox({ x: point.x, y: point.y, editing: null }, '');
  }

  function onShapeClick(event: StageEvent, shape: MarkupShape) {
    event.cancelBubble = true;
    const store = useAnnotationStore.getState();
    if (store.tool === 'erase') {
      store.setShapes(store.shapes.filter((s) => s.id !== shape.id));
      store.scheduleSave();
      return;
    }
    if (store.tool !== 'text' || shape.type === 'line') return;
    // Whatever is typed in an open box is kept rather than dropped.
    if (textBoxRef.current) commitBox();
    const current = useAnnotationStore.getState();
    const index = current.shapes.findIndex((s) => s.id === shape.id);
    if (index < 0) return;
    current.setShapes(current.shapes.filter((_, i) => i !== index));
    const at = textPixels(shape, size.current);
    openBox({ x: at.x, y: at.y, editing: { shape, index } }, shape.text);
  }

  function onFieldKey(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key === 'Escape') {
      event.preventDefault();
      cancelBox();
    }
  }

  const box = { width, height };
  const navigate = tool === 'navigate';

  return (
    <div
      data-testid="markup-canvas"
      style={{
        position: 'absolute',
        left: 0,
        top: 0,
        width,
        height,
        pointerEvents: navigate ? 'none' : 'auto',
        touchAction: navigate ? 'auto' : 'none',
      }}
    >
      <Stage
        width={width}
        height={height}
        style={{ cursor: tool === 'draw' || tool === 'erase' ? 'crosshair' : 'text' }}
        onMouseDown={onPress}
        onTouchStart={onPress}
        onMouseMove={onMove}
        onTouchMove={onMove}
        onMouseUp={onRelease}
        onTouchEnd={onRelease}
        onClick={onStageClick}
        onTap={onStageClick}
      >
        <Layer>
          {shapes.filter(isDrawable).map((shape) => {
            const onHit = (event: StageEvent) => onShapeClick(event, shape);
            if (shape.type === 'line') {
              return (
                <Line
                  key={shape.id}
                  id={shape.id}
                  points={linePixels(shape, box)}
                  stroke={shape.color}
                  strokeWidth={shape.strokeWidth}
                  opacity={shape.opacity}
                  tension={0.5}
                  lineCap="round"
                  lineJoin="round"
                  onClick={onHit}
                  onTap={onHit}
                />
              );
            }
            const textShape = shape as TextShape;
            const at = textPixels(textShape, box);
            return (
              <Text
                key={textShape.id}
                id={textShape.id}
                x={at.x}
                y={at.y}
                text={textShape.text}
                fill={textShape.color}
                fontSize={drawnFontSize(textShape)}
                opacity={textShape.opacity}
                onClick={onHit}
                onTap={onHit}
              />
            );
          })}
          {drawing && (
            <Line
              ref={liveLine}
              points={strokePoints.current}
              stroke={strokeColor}
              strokeWidth={strokeWidth}
              opacity={toolOpacity}
              tension={0.5}
              lineCap="round"
              lineJoin="round"
              listening={false}
            />
          )}
        </Layer>
      </Stage>
      {textBox && (
        <>
          <button
            type="button"
            onPointerDown={(event) => {
              event.preventDefault();
              commitBox();
            }}
            style={{
              position: 'absolute',
              left: textBox.x,
              top: textBox.y - 28,
              background: strokeColor,
              color: '#ffffff',
              border: 'none',
              borderRadius: 4,
              padding: '2px 8px',
              fontSize: 12,
              cursor: 'pointer',
              zIndex: 11,
            }}
          >
            Done
          </button>
          <textarea
            ref={field}
            aria-label="Text"
            rows={2}
            value={text}
            onChange={(event) => {
              textRef.current = event.target.value;
              setText(event.target.value);
            }}
            onKeyDown={onFieldKey}
            style={{
              position: 'absolute',
              left: textBox.x,
              top: textBox.y,
              minWidth: 80,
              resize: 'both',
              fontSize,
              color: strokeColor,
              background: 'rgba(255, 255, 255, 0.85)',
              border: `1px solid ${strokeColor}`,
              borderRadius: 4,
              padding: '2px 4px',
              outline: 'none',
              zIndex: 10,
            }}
          />
        </>
      )}
    </div>
  );
}
