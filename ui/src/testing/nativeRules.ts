// Rules of the native side that several page-test stand-ins follow.

// An id that names a file or folder: empty, ".", ".." or holding a path separator or NUL is
// refused as not found, before anything is touched.
export function checkId(id: string): string {
  if (id === '' || id === '.' || id === '..' || /[/\\\0]/.test(id)) throw `Not found: ${id}`;
  return id;
}

// The current UTC time in the native form.
export const nowText = () => new Date().toISOString().replace('Z', '+00:00');

// What reading or writing a file gives when a folder stands in its place: unlike a file that
// can't be read, it can't be replaced either.
export const FOLDER_IN_PLACE = 'IO error: Is a directory (os error 21)';
