#pragma once
// Storage backends for tests that watch or fault what a command does on disk.
//
//   class Probe final : public ForwardingBackend { ... override only what is watched ... };
//
//   auto disk = std::make_shared<RefusingBackend>();
//   disk->refuse_remove(dir / "projects/p1/notes/n1.md", EACCES);
//   use_backend(h, disk);          // every later command of `h` goes through it
//   use_backend_when_chosen(h, disk);  // ... and choose_workspace sets the folder up with it too

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fs/backend.h"
#include "support/harness.h"

namespace purlwick_test {

namespace pfs = purlwick_lib::fs;

// Hands every call to the native backend; a test backend overrides only what it watches or faults.
class ForwardingBackend : public pfs::FsBackend {
 public:
  purlwick_lib::Result<std::string> read_to_string(const pfs::Path& path) const override;
  purlwick_lib::Result<pfs::Bytes> read_bytes(const pfs::Path& path) const override;
  purlwick_lib::Result<void> write_bytes(const pfs::Path& path, std::string_view data) const override;
  purlwick_lib::Result<void> write_atomic(const pfs::Path& path, std::string_view data) const override;
  bool exists(const pfs::Path& path) const override;
  purlwick_lib::Result<void> create_dir_all(const pfs::Path& path) const override;
  purlwick_lib::Result<std::vector<pfs::FsEntry>> read_dir(const pfs::Path& path) const override;
  purlwick_lib::Result<void> remove_file(const pfs::Path& path) const override;
  purlwick_lib::Result<void> remove_dir_all(const pfs::Path& path) const override;
  purlwick_lib::Result<void> rename(const pfs::Path& from, const pfs::Path& to) const override;
  purlwick_lib::Result<void> copy_file(const pfs::Path& from, const pfs::Path& to) const override;

 private:
  pfs::NativeBackend inner_;
};

// Refuses chosen removals and reads, and can make a folder read-only, the way a shared or
// read-only mounted folder does (tests run as root, which no permission bit stops): for tests
// of what a command answers when the disk says no halfway through.
class RefusingBackend final : public ForwardingBackend {
 public:
  // remove_file(path) fails with `code` and leaves the file as it is.
  void refuse_remove(const pfs::Path& path, int code = EACCES);
  // read_to_string(path), read_bytes(path) and read_dir(path) fail with `code`.
  void refuse_read(const pfs::Path& path, int code = EACCES);
  // No entry of `dir` can be added, renamed or removed (EACCES). Removing a folder inside it
  // removes everything below, then fails on the folder itself, as the system's removal does;
  // removing a folder that holds `dir` further down removes all the rest, then fails.
  void make_read_only(const pfs::Path& dir);

  purlwick_lib::Result<std::string> read_to_string(const pfs::Path& path) const override;
  purlwick_lib::Result<pfs::Bytes> read_bytes(const pfs::Path& path) const override;
  purlwick_lib::Result<void> write_bytes(const pfs::Path& path, std::string_view data) const override;
  purlwick_lib::Result<void> write_atomic(const pfs::Path& path, std::string_view data) const override;
  purlwick_lib::Result<void> create_dir_all(const pfs::Path& path) const override;
  purlwick_lib::Result<std::vector<pfs::FsEntry>> read_dir(const pfs::Path& path) const override;
  purlwick_lib::Result<void> remove_file(const pfs::Path& path) const override;
  purlwick_lib::Result<void> remove_dir_all(const pfs::Path& path) const override;
  purlwick_lib::Result<void> rename(const pfs::Path& from, const pfs::Path& to) const override;
  purlwick_lib::Result<void> copy_file(const pfs::Path& from, const pfs::Path& to) const override;

 private:
  // The errno a refused removal, read or entry change of `path` gives; 0 when allowed.
  int refused(const std::map<pfs::Path, int>& which, const pfs::Path& path) const;
  bool in_read_only(const pfs::Path& path) const;
  // Whether `dir` is a read-only folder or holds one somewhere below.
  bool holds_read_only(const pfs::Path& dir) const;

  mutable std::mutex mutex_;  // guards the three below
  std::map<pfs::Path, int> removals_;
  std::map<pfs::Path, int> reads_;
  std::map<pfs::Path, int> read_only_;
};

// Makes `backend` the storage of every later command `h` runs.
void use_backend(Harness& h, std::shared_ptr<pfs::FsBackend> backend);
// Makes `backend` the storage every later choose_workspace of `h` sets the folder up with and
// leaves to the commands after it (choose_workspace otherwise makes a native one).
void use_backend_when_chosen(Harness& h, std::shared_ptr<pfs::FsBackend> backend);

}  // namespace purlwick_test
