// A copy of `items` with the element at `from` moved to `to` (removed, then inserted into the
// shortened list).
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const result = [...items];
  const [moved] = result.splice(from, 1);
  result.splice(to, 0, moved as T);
  return result;
}
