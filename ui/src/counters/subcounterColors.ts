// The preset colours a sub-counter can take (or none).
export const subcounterColors = [
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#eab308',
  '#22c55e',
  '#14b8a6',
  '#3b82f6',
  '#6366f1',
  '#8b5cf6',
  '#d946ef',
  '#ec4899',
  '#64748b',
] as const;

// A colour read from disk goes into CSS only in the form the page writes (#rrggbb); anything else
// (a `url(...)` would make the page fetch it) counts as no colour, the default.
export function shownColor(color: string | null): string | null {
  return color !== null && /^#[0-9a-f]{6}$/.test(color) ? color : null;
}
