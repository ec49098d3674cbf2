import { describe, expect, it, vi } from 'vitest';
import {
  drawnFontSize,
  isDrawable,
  linePixels,
  makeShapeId,
  normalizePoints,
  parseMarkupLayer,
  serializeMarkupLayer,
  textPixels,
  type LineShape,
  type MarkupShape,
  type TextShape,
} from './markupLayer';

const line: LineShape = {
  type: 'line',
  id: 'a',
  points: [0.1, 0.2, 0.5, 0.25],
  normalized: true,
  color: '#ef4444',
  strokeWidth: 3,
  opacity: 1,
};

describe('reading a stored layer', () => {
  it.each([
    ['missing', undefined, []],
    ['null', null, []],
    ['empty', '', []],
    ['empty list', '[]', []],
    ['broken JSON', '[{"type":', []],
    ['a JSON object', '{"type":"line"}', []],
    ['a number', '42', []],
    ['a string', '"[]"', []],
    ['non-objects among shapes', '[1,"x",null,[2],{"type":"text","id":"t"}]', [{ type: 'text', id: 't' }]],
  ])('%s gives the shapes it can', (_name, text, expected) => {
    expect(parseMarkupLayer(text as string | null | undefined)).toEqual(expected);
  });

  it('writes the shapes back compact, keeping stored keys, their order and unknown keys', () => {
    const stored = '[{"id":"x","type":"text","x":0.5,"y":0.25,"normalized":false,"text":"k2tog","extra":[1],"color":"#000000","fontSize":8,"opacity":0.5}]';
    expect(serializeMarkupLayer(parseMarkupLayer(stored))).toBe(stored);
    expect(serializeMarkupLayer([line])).toBe(
      '[{"type":"line","id":"a","points":[0.1,0.2,0.5,0.25],"normalized":true,"color":"#ef4444","strokeWidth":3,"opacity":1}]',
    );
    expect(serializeMarkupLayer([])).toBe('[]');
  });
});

describe('positions', () => {
  it('turns fractions into pixels of the box at its present size; pixel shapes stay put', () => {
    expect(linePixels(line, { width: 800, height: 1000 })).toEqual([80, 200, 400, 250]);
    expect(linePixels(line, { width: 400, height: 1000 })).toEqual([40, 200, 200, 250]);
    expect(linePixels({ ...line, normalized: false, points: [5, 6, 7, 8] }, { width: 400, height: 100 })).toEqual([5, 6, 7, 8]);
    const text = { type: 'text', id: 't', x: 0.25, y: 0.5, normalized: true, text: 'a', color: '#000000', fontSize: 24, opacity: 1 } as TextShape;
    expect(textPixels(text, { width: 400, height: 200 })).toEqual({ x: 100, y: 100 });
    expect(textPixels({ ...text, normalized: false, x: 7, y: 9 }, { width: 400, height: 200 })).toEqual({ x: 7, y: 9 });
    expect(normalizePoints([80, 200, 400, 250], { width: 800, height: 1000 })).toEqual([0.1, 0.2, 0.5, 0.25]);
  });

  it('draws small fonts at 12 without changing the stored size', () => {
    const text = { type: 'text', id: 't', x: 0, y: 0, normalized: true, text: 'a', color: '#000000', fontSize: 8, opacity: 1 } as TextShape;
    expect(drawnFontSize(text)).toBe(12);
    expect(drawnFontSize({ ...text, fontSize: 40 })).toBe(40);
    expect(text.fontSize).toBe(8);
  });

  it.each([
    ['a line', line, true],
    ['a line without points', { ...line, points: undefined }, false],
    ['a line with a text coordinate', { ...line, points: [0, '1'] }, false],
    ['a text', { type: 'text', id: 't', x: 0, y: 0, text: 'a' }, true],
    ['an unknown type, drawn as a text', { type: 'arrow', id: 'u', x: 0, y: 0, text: 'a' }, true],
    ['a text without a position', { type: 'text', id: 't', text: 'a' }, false],
  ])('%s is drawable: %s', (_name, shape, expected) => {
    expect(isDrawable(shape as unknown as MarkupShape)).toBe(expected);
  });
});

describe('shape ids', () => {
  it('carry the time, a counter that grows by one, and up to five base-36 characters', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1767225600000);
    const first = makeShapeId();
    const second = makeShapeId();
    const pattern = /^1767225600000-(\d+)-[0-9a-z]{0,5}$/;
    expect(first).toMatch(pattern);
    expect(second).toMatch(pattern);
    expect(Number(second.split('-')[1])).toBe(Number(first.split('-')[1]) + 1);
  });
});
