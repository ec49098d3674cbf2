// Native time stamps carry nine fractional digits, more than every engine's date parser takes;
// the fraction is cut to milliseconds before parsing.
const RFC3339 = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:\d{2})$/i;

// The instant as the web view's local date and time; a text that is no date comes back unchanged.
export function formatTimestamp(text: string): string {
  const parts = RFC3339.exec(text);
  const normalised = parts
    ? `${parts[1]}.${(parts[2] ?? '').padEnd(3, '0').slice(0, 3)}${parts[3]!.toUpperCase()}`
    : text;
  const date = new Date(normalised);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString();
}
