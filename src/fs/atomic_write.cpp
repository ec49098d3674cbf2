#include "fs/atomic_write.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "fs/file_io.h"
#include "util/ids.h"

namespace purlwick_lib::fs {

Path temp_path_for(const Path& target) {
  // std::filesystem's extension rule is ours: a leading dot alone is not an extension.
  Path tmp = target;
  tmp.replace_extension("tmp");
  return tmp;
}

Result<void> write_then_rename(const Path& target, TempFile temp, const FillFile& fill) {
  const bool fresh = temp == TempFile::Fresh;
  // A fixed-length fresh name, so a long target name cannot make it too long.
  const Path tmp = fresh ? target.parent_path() / ("." + util::new_uuid_v4() + ".part")
                         : temp_path_for(target);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : O_TRUNC);
  const int fd = ::open(tmp.c_str(), flags, 0666);
  if (fd < 0) return fail(PwkError::io_errno(errno));
  auto written = fill(fd);
  // A record must be on disk before the rename makes it the record: otherwise a crash can leave
  // an empty or torn file in place of the old one.
  if (written && !fresh && ::fsync(fd) != 0) written = fail(PwkError::io_errno(errno));
  if (::close(fd) != 0 && written) written = fail(PwkError::io_errno(errno));
  if (written && ::rename(tmp.c_str(), target.c_str()) != 0) {
    written = fail(PwkError::io_errno(errno));
  }
  if (!written && fresh) ::unlink(tmp.c_str());
  return written;
}

Result<void> write_atomic(const Path& target, std::string_view data) {
  return write_then_rename(target, TempFile::Named, [data](int fd) { return write_all(fd, data); });
}

}  // namespace purlwick_lib::fs
