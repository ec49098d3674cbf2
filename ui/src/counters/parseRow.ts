// Reads a typed row the way the counter fields accept it: leading white space, an optional
// sign, then the run of decimal digits; anything after the digits is ignored. Null when there
// is no digit.
export function parseRow(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}
