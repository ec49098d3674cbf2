// A colour read from disk goes into CSS only in the form the page writes (#rrggbb); anything else
// (a `url(...)` would make the page fetch it) counts as no colour, and the caller draws its default.
export function shownColor(color: unknown): string | null {
  return typeof color === 'string' && /^#[0-9a-f]{6}$/.test(color) ? color : null;
}
