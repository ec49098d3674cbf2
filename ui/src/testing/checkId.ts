// The native side's rule for an id that names a file or folder: empty, ".", ".." or holding a
// path separator or NUL is refused as not found, before anything is touched.
export function checkId(id: string): string {
  if (id === '' || id === '.' || id === '..' || /[/\\\0]/.test(id)) throw `Not found: ${id}`;
  return id;
}
