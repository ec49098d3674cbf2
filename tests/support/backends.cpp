#include "support/backends.h"

#include <utility>

namespace purlwick_test {

using purlwick_lib::PwkError;
using purlwick_lib::Result;

Result<std::string> ForwardingBackend::read_to_string(const pfs::Path& path) const {
  return inner_.read_to_string(path);
}
Result<pfs::Bytes> ForwardingBackend::read_bytes(const pfs::Path& path) const {
  return inner_.read_bytes(path);
}
Result<void> ForwardingBackend::write_bytes(const pfs::Path& path, std::string_view data) const {
  return inner_.write_bytes(path, data);
}
Result<void> ForwardingBackend::write_atomic(const pfs::Path& path, std::string_view data) const {
  return inner_.write_atomic(path, data);
}
bool ForwardingBackend::exists(const pfs::Path& path) const { return inner_.exists(path); }
Result<void> ForwardingBackend::create_dir_all(const pfs::Path& path) const {
  return inner_.create_dir_all(path);
}
Result<std::vector<pfs::FsEntry>> ForwardingBackend::read_dir(const pfs::Path& path) const {
  return inner_.read_dir(path);
}
Result<void> ForwardingBackend::remove_file(const pfs::Path& path) const {
  return inner_.remove_file(path);
}
Result<void> ForwardingBackend::remove_dir_all(const pfs::Path& path) const {
  return inner_.remove_dir_all(path);
}
Result<void> ForwardingBackend::copy_file(const pfs::Path& from, const pfs::Path& to) const {
  return inner_.copy_file(from, to);
}

void RefusingBackend::refuse_remove(const pfs::Path& path, int code) {
  std::lock_guard lock(mutex_);
  refused_[path.lexically_normal()] = code;
}

Result<void> RefusingBackend::remove_file(const pfs::Path& path) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = refused_.find(path.lexically_normal()); it != refused_.end()) {
      return purlwick_lib::fail(PwkError::io_errno(it->second));
    }
  }
  return ForwardingBackend::remove_file(path);
}

void use_backend(Harness& h, std::shared_ptr<pfs::FsBackend> backend) {
  std::lock_guard lock(h.state().mutex);
  h.state().state.backend = std::move(backend);
}

}  // namespace purlwick_test
