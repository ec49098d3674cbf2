// The markup layer of one pattern page: free-hand lines and texts, kept as a JSON text in the
// page record's `markup_layer`. Positions refer to the page box (the shown page at its current
// layout size); the page writes them as fractions so the markup follows zoom and resizes.

export interface LineShape {
  type: 'line';
  id: string;
  // x0, y0, x1, y1, ... in sampling order.
  points: number[];
  normalized: boolean;
  color: string;
  strokeWidth: number;
  opacity: number;
}

export interface TextShape {
  type: 'text';
  id: string;
  x: number;
  y: number;
  normalized: boolean;
  text: string;
  color: string;
  fontSize: number;
  opacity: number;
}

export type MarkupShape = LineShape | TextShape;

export interface PageBox {
  width: number;
  height: number;
}

// Counts shapes made since the page was loaded; part of every id.
let shapeCounter = 0;

// The characters after "0." of a random fraction in base 36 (rarely fewer than five).
export function randomBase36(): string {
  return Math.random().toString(36).substring(2, 7);
}

export function makeShapeId(): string {
  shapeCounter += 1;
  return `${Date.now()}-${shapeCounter}-${randomBase36()}`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Reads a stored layer. Anything unreadable is an empty layer; elements that are not objects
// cannot be shapes and are dropped, objects are kept as they are (keys and order included) so a
// later write gives them back unchanged.
export function parseMarkupLayer(text: string | null | undefined): MarkupShape[] {
  if (text === undefined || text === null || text === '') return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord) as unknown as MarkupShape[];
}

export function serializeMarkupLayer(shapes: readonly MarkupShape[]): string {
  return JSON.stringify(shapes);
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// A line needs a list of numbers with at least one point; every other type is drawn as a text
// and needs a position and a string. Malformed elements are kept in the list but not drawn.
export function isDrawable(shape: MarkupShape): boolean {
  const raw = shape as unknown as Record<string, unknown>;
  if (raw.type === 'line') {
    const points = raw.points;
    return Array.isArray(points) && points.length >= 2 && points.every(finite);
  }
  return finite(raw.x) && finite(raw.y) && typeof raw.text === 'string';
}

// Stored position to page-box pixels at the box's present size.
export function linePixels(shape: LineShape, box: PageBox): number[] {
  if (!shape.normalized) return shape.points;
  return shape.points.map((value, index) => value * (index % 2 === 0 ? box.width : box.height));
}

export function textPixels(shape: TextShape, box: PageBox): { x: number; y: number } {
  if (!shape.normalized) return { x: shape.x, y: shape.y };
  return { x: shape.x * box.width, y: shape.y * box.height };
}

export function drawnFontSize(shape: TextShape): number {
  return finite(shape.fontSize) ? Math.max(12, shape.fontSize) : 12;
}

// Page-box pixels to the fractions that are written.
export function normalizePoints(points: readonly number[], box: PageBox): number[] {
  return points.map((value, index) => value / (index % 2 === 0 ? box.width : box.height));
}
