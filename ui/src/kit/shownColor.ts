// A colour read from disk goes into CSS only as #rrggbb, in either case; anything else (a
// `url(...)` would make the page fetch it) counts as no colour, and the caller draws its default.
export function shownColor(color: unknown): string | null {
  return typeof color === 'string' && /^#[0-9a-fA-F]{6}$/.test(color) ? color : null;
}

// Whether a stored colour is the given one, written in either case.
export function sameColor(stored: unknown, color: string): boolean {
  return shownColor(stored)?.toLowerCase() === color.toLowerCase();
}
