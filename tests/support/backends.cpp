/*
 * Gives tests file system backends that fail on demand. One layer passes each call to an inner
 * backend; a second sits on top, looks the path up in its tables of refusals and either answers
 * with an I/O error or falls through to the first. The tables are filled by path and guarded by
 * one mutex, so rules can be added while calls are running. Two helpers put a backend into a
 * harness, either at once or through the factory its state holds.
 */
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
Result<void> ForwardingBackend::rename(const pfs::Path& from, const pfs::Path& to) const {
  return inner_.rename(from, to);
}
Result<void> ForwardingBackend::copy_file(const pfs::Path& from, const pfs::Path& to) const {
  return inner_.copy_file(from, to);
}

namespace {
// Serves the calls that return no value. The reading calls build the same kind of error themselves
// because their result types differ.
purlwick_lib::Result<void> denied(int code = EACCES) {
  return purlwick_lib::fail(PwkError::io_errno(code));
}
}  // namespace

// The key is the normalised path, and lookups normalise too, so "a/./b" and "a/b" share one rule.
// A second call for the same path replaces the code.
void RefusingBackend::refuse_remove(const pfs::Path& path, int code) {
  std::lock_guard lock(mutex_);
  removals_[path.lexically_normal()] = code;
}

// One rule covers reading a file as text or bytes and listing a folder.
void RefusingBackend::refuse_read(const pfs::Path& path, int code) {
  std::lock_guard lock(mutex_);
  reads_[path.lexically_normal()] = code;
}

void RefusingBackend::make_read_only(const pfs::Path& dir) {
  std::lock_guard lock(mutex_);
  // The stored code only has to be non-zero, since it serves as a mark. Writes into the folder are
  // answered with the default of denied().
  read_only_[dir.lexically_normal()] = EACCES;
}

// Returns 0 for a path without a rule, so a rule registered with code 0 has no effect. It takes
// the mutex itself, and its callers here do not hold it.
int RefusingBackend::refused(const std::map<pfs::Path, int>& which, const pfs::Path& path) const {
  std::lock_guard lock(mutex_);
  auto it = which.find(path.lexically_normal());
  return it == which.end() ? 0 : it->second;
}

bool RefusingBackend::in_read_only(const pfs::Path& path) const {
  // Only the direct parent counts. "ro/sub/../f" is first reduced to "ro/f", whose parent is "ro".
  return refused(read_only_, path.lexically_normal().parent_path()) != 0;
}

bool RefusingBackend::holds_read_only(const pfs::Path& dir) const {
  std::lock_guard lock(mutex_);
  for (const auto& [read_only, code] : read_only_) {
    // For a read-only "a/b" the path relative to "a" is "b", which counts; relative to "a/x" it is
    // "../b", which does not. The folder itself gives "." and counts as well.
    const pfs::Path below = read_only.lexically_relative(dir.lexically_normal());
    if (!below.empty() && *below.begin() != "..") return true;
  }
  return false;
}

Result<std::string> RefusingBackend::read_to_string(const pfs::Path& path) const {
  if (int code = refused(reads_, path)) return purlwick_lib::fail(PwkError::io_errno(code));
  return ForwardingBackend::read_to_string(path);
}

Result<pfs::Bytes> RefusingBackend::read_bytes(const pfs::Path& path) const {
  if (int code = refused(reads_, path)) return purlwick_lib::fail(PwkError::io_errno(code));
  return ForwardingBackend::read_bytes(path);
}

Result<void> RefusingBackend::write_bytes(const pfs::Path& path, std::string_view data) const {
  if (in_read_only(path)) return denied();
  return ForwardingBackend::write_bytes(path, data);
}

Result<void> RefusingBackend::write_atomic(const pfs::Path& path, std::string_view data) const {
  if (in_read_only(path)) return denied();
  return ForwardingBackend::write_atomic(path, data);
}

Result<void> RefusingBackend::create_dir_all(const pfs::Path& path) const {
  // Asking for a folder that already exists changes nothing, so it is let through even under a
  // read-only parent.
  if (in_read_only(path) && !exists(path)) return denied();
  return ForwardingBackend::create_dir_all(path);
}

Result<std::vector<pfs::FsEntry>> RefusingBackend::read_dir(const pfs::Path& path) const {
  if (int code = refused(reads_, path)) return purlwick_lib::fail(PwkError::io_errno(code));
  return ForwardingBackend::read_dir(path);
}

Result<void> RefusingBackend::remove_file(const pfs::Path& path) const {
  // The path's own rule is tried first, so its code wins over the general EACCES.
  if (int code = refused(removals_, path)) return denied(code);
  if (in_read_only(path)) return denied();
  return ForwardingBackend::remove_file(path);
}

Result<void> RefusingBackend::remove_dir_all(const pfs::Path& path) const {
  if (!in_read_only(path) && !holds_read_only(path)) return ForwardingBackend::remove_dir_all(path);
  // Depth first, entry by entry, so that a read-only folder further down keeps what it holds.
  bool emptied = true;
  if (auto entries = read_dir(path)) {
    for (const auto& e : *entries) {
      // A refusal does not end the loop, so the remaining siblings are still removed. With "a/f"
      // and a read-only "a/ro" holding "g", f goes, g stays, and both "ro" and "a" report the
      // refusal.
      if (!(e.is_dir ? remove_dir_all(e.path) : remove_file(e.path))) emptied = false;
    }
  }
  if (!emptied || in_read_only(path)) return denied();
  return ForwardingBackend::remove_dir_all(path);
}

Result<void> RefusingBackend::rename(const pfs::Path& from, const pfs::Path& to) const {
  // A rename changes the entries of both folders, whereas a copy only needs the target's folder to
  // be writable.
  if (in_read_only(from) || in_read_only(to)) return denied();
  return ForwardingBackend::rename(from, to);
}

Result<void> RefusingBackend::copy_file(const pfs::Path& from, const pfs::Path& to) const {
  if (in_read_only(to)) return denied();
  return ForwardingBackend::copy_file(from, to);
}

void use_backend(Harness& h, std::shared_ptr<pfs::FsBackend> backend) {
  std::lock_guard lock(h.state().mutex);
  h.state().state.backend = std::move(backend);
}

void use_backend_when_chosen(Harness& h, std::shared_ptr<pfs::FsBackend> backend) {
  std::lock_guard lock(h.state().mutex);
  // The lambda owns the backend and returns a copy of the shared pointer, so repeated calls hand
  // out the same object.
  h.state().new_backend = [backend = std::move(backend)] { return backend; };
}

}  // namespace purlwick_test
