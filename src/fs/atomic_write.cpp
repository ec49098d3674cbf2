#include "fs/atomic_write.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace purlwick_lib::fs {

Path temp_path_for(const Path& target) {
  // std::filesystem's extension rule is ours: a leading dot alone is not an extension.
  Path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

namespace {

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(PwkError::io_errno(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<void> write_atomic(const Path& target, std::string_view data) {
  const Path tmp = temp_path_for(target);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(PwkError::io_errno(errno));
  auto written = write_all(fd, data);
  // The data must be on disk before the rename makes it the record: otherwise a crash can
  // leave an empty or torn file in place of the old one.
  if (written && ::fsync(fd) != 0) written = fail(PwkError::io_errno(errno));
  if (::close(fd) != 0 && written) written = fail(PwkError::io_errno(errno));
  if (!written) return written;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(PwkError::io_errno(errno));
  return {};
}

}  // namespace purlwick_lib::fs
