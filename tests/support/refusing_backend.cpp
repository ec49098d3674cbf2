/*
 * Passes file operations through to a real backend, but lets a test make the removal of chosen
 * files fail with a chosen errno. refuse_remove fills a table that remove_file consults before it
 * touches the disk, and use_backend installs the object in a harness. The mutex guards that table
 * against commands running on other threads.
 */
#include "support/refusing_backend.h"

#include <utility>

namespace purlwick_test {

using purlwick_lib::PwkError;
using purlwick_lib::Result;

void RefusingBackend::refuse_remove(const pfs::Path& path, int code) {
  std::lock_guard lock(mutex_);
  // Normalising is textual: "p1/./a" and "p1/a" share one key, but a relative and an absolute path
  // do not. Refusing a path again replaces its code.
  refused_[path.lexically_normal()] = code;
}

Result<void> RefusingBackend::remove_file(const pfs::Path& path) const {
  {
    // The inner block drops the lock before the disk call.
    std::lock_guard lock(mutex_);
    if (auto it = refused_.find(path.lexically_normal()); it != refused_.end()) {
      return purlwick_lib::fail(PwkError::io_errno(it->second));
    }
  }
  return inner_.remove_file(path);
}

Result<std::string> RefusingBackend::read_to_string(const pfs::Path& path) const {
  return inner_.read_to_string(path);
}
Result<pfs::Bytes> RefusingBackend::read_bytes(const pfs::Path& path) const {
  return inner_.read_bytes(path);
}
Result<void> RefusingBackend::write_bytes(const pfs::Path& path, std::string_view data) const {
  return inner_.write_bytes(path, data);
}
Result<void> RefusingBackend::write_atomic(const pfs::Path& path, std::string_view data) const {
  return inner_.write_atomic(path, data);
}
bool RefusingBackend::exists(const pfs::Path& path) const { return inner_.exists(path); }
Result<void> RefusingBackend::create_dir_all(const pfs::Path& path) const {
  return inner_.create_dir_all(path);
}
Result<std::vector<pfs::FsEntry>> RefusingBackend::read_dir(const pfs::Path& path) const {
  return inner_.read_dir(path);
}
Result<void> RefusingBackend::remove_dir_all(const pfs::Path& path) const {
  // The table is not consulted here, so a refused file goes together with its folder.
  return inner_.remove_dir_all(path);
}
Result<void> RefusingBackend::copy_file(const pfs::Path& from, const pfs::Path& to) const {
  return inner_.copy_file(from, to);
}

void use_backend(Harness& h, std::shared_ptr<pfs::FsBackend> backend) {
  std::lock_guard lock(h.state().mutex);
  h.state().state.backend = std::move(backend);
}

}  // namespace purlwick_test
