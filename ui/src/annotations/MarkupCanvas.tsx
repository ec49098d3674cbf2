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

  // The open text box lives in the store, so that saves keep a text under edit and a change of
  // tool can commit it.
  const draft = useAnnotationStore((s) => s.textDraft);
  const commitGuard = useRef(false);
  const guardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const size = useRef({ width, height });
  size.current = { width, height };

  const boxOpen = draft !== null;
  useEffect(() => {
    if (boxOpen) field.current?.focus();
  }, [boxOpen]);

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

  // A box left open when the canvas goes away (page step, zoom, another pattern) is kept while
  // the store still holds the page it was typed on: a new box as "Done" would keep it, an edited
  // text with its own look and place.
  useEffect(
    () => () => {
      if (guardTimer.current !== null) clearTimeout(guardTimer.current);
      useAnnotationStore.getState().closeTextBox();
    },
    [],
  );

  if (width <= 0 || height <= 0) return null;

  function commitBox() {
    useAnnotationStore.getState().commitTextBox();
    commitGuard.current = true;
    if (guardTimer.current !== null) clearTimeout(guardTimer.current);
    guardTimer.current = setTimeout(() => {
      commitGuard.current = false;
      guardTimer.current = null;
    }, COMMIT_GUARD_MS);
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
      store.addShape(shape);
    }
    endStroke();
  }

  function onStageClick(event: StageEvent) {
    const store = useAnnotationStore.getState();
    if (store.tool !== 'text') return;
    if (store.textDraft) {
      commitBox();
      return;
    }
    if (commitGuard.current) return;
    const point = pointerOf(event);
    if (!point) return;
    store.openTextBox(point.x / size.current.width, point.y / size.current.height);
  }

  function onShapeClick(event: StageEvent, shape: MarkupShape) {
    event.cancelBubble = true;
    const store = useAnnotationStore.getState();
    if (store.tool === 'erase') {
      store.eraseShape(shape.id);
      return;
    }
    if (store.tool !== 'text' || shape.type === 'line') return;
    const at = textPixels(shape, size.current);
    store.editText(shape.id, at.x / size.current.width, at.y / size.current.height);
  }

  function onFieldKey(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key === 'Escape') {
      event.preventDefault();
      useAnnotationStore.getState().cancelTextBox();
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
      {draft && (
        <>
          <button
            type="button"
            onPointerDown={(event) => {
              event.preventDefault();
              commitBox();
            }}
            style={{
              position: 'absolute',
              left: draft.x * width,
              top: draft.y * height - 28,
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
            value={draft.text}
            onChange={(event) => useAnnotationStore.getState().setDraftText(event.target.value)}
            onKeyDown={onFieldKey}
            style={{
              position: 'absolute',
              left: draft.x * width,
              top: draft.y * height,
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
