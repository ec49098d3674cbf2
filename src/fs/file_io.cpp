/*
 * Holds the read and write loops over raw descriptors, and the whole-file functions that open, run
 * a loop and close. An interrupted call is retried; any other failure ends the loop as an Io
 * error.
 */
#include "fs/file_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace purlwick_lib::fs {

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PwkError::io_errno(errno));
    }
    // Drops what was accepted: if 4 of 10 bytes were written, the next round offers the remaining
    // 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<Bytes> read_all(int fd) {
  Bytes out;
  struct stat st {};
  // The size is only a hint to save reallocations; the loop reads until read returns 0, even if
  // the file reports size 0 or grows.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PwkError::io_errno(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

Result<Bytes> read_file(const Path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(PwkError::io_errno(errno));
  auto bytes = read_all(fd);
  ::close(fd);
  return bytes;
}

Result<void> write_file(const Path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(PwkError::io_errno(errno));
  auto written = write_all(fd, data);
  // A failed close counts only if the write succeeded, so the first error is the one reported.
  if (::close(fd) != 0 && written) return fail(PwkError::io_errno(errno));
  return written;
}

}  // namespace purlwick_lib::fs
