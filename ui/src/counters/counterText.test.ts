import { describe, expect, it } from 'vitest';
import { formatDuration } from './formatDuration';
import { moveItem } from './moveItem';
import { parseRow } from './parseRow';

describe('parseRow', () => {
  it.each([
    ['12', 12],
    ['  12abc', 12],
    ['-5', -5],
    ['+7', 7],
    ['007', 7],
    ['3.9', 3],
    ['', null],
    ['abc', null],
    ['-', null],
    ['x12', null],
  ])('reads %j as %j', (text, value) => {
    expect(parseRow(text)).toBe(value);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '00:00'],
    [59, '00:59'],
    [61, '01:01'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [90061, '25:01:01'],
    [360000, '100:00:00'],
  ])('writes %d seconds as %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('moveItem', () => {
  it.each([
    [0, 2, ['b', 'c', 'a', 'd']],
    [3, 0, ['d', 'a', 'b', 'c']],
    [1, 1, ['a', 'b', 'c', 'd']],
  ])('moves index %d to %d', (from, to, expected) => {
    const items = ['a', 'b', 'c', 'd'];
    expect(moveItem(items, from, to)).toEqual(expected);
    expect(items).toEqual(['a', 'b', 'c', 'd']);
  });
});
