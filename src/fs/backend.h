#pragma once
// Storage interface through which every command reaches the file system.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"

namespace purlwick_lib::fs {

using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

struct FsEntry {
  Path path;         // listed folder joined with the entry's own name (bytes kept)
  std::string name;  // entry name as UTF-8, invalid sequences replaced by U+FFFD
  bool is_dir = false;  // the entry's own type: a symlink is never a folder
};

// Every failing operation returns PwkError::Kind::Io. Safe to call from several threads.
class FsBackend {
 public:
  virtual ~FsBackend() = default;
  virtual Result<std::string> read_to_string(const Path& path) const = 0;
  virtual Result<Bytes> read_bytes(const Path& path) const = 0;
  virtual Result<void> write_bytes(const Path& path, std::string_view data) const = 0;
  virtual Result<void> write_atomic(const Path& path, std::string_view data) const = 0;
  virtual bool exists(const Path& path) const = 0;
  virtual Result<void> create_dir_all(const Path& path) const = 0;
  virtual Result<std::vector<FsEntry>> read_dir(const Path& path) const = 0;
  virtual Result<void> remove_file(const Path& path) const = 0;
  virtual Result<void> remove_dir_all(const Path& path) const = 0;
  // Moves `from` to `to` in one step; both lie in one file system.
  virtual Result<void> rename(const Path& from, const Path& to) const = 0;
  virtual Result<void> copy_file(const Path& from, const Path& to) const = 0;
};

class NativeBackend final : public FsBackend {
 public:
  Result<std::string> read_to_string(const Path& path) const override;
  Result<Bytes> read_bytes(const Path& path) const override;
  Result<void> write_bytes(const Path& path, std::string_view data) const override;
  Result<void> write_atomic(const Path& path, std::string_view data) const override;
  bool exists(const Path& path) const override;
  Result<void> create_dir_all(const Path& path) const override;
  Result<std::vector<FsEntry>> read_dir(const Path& path) const override;
  Result<void> remove_file(const Path& path) const override;
  Result<void> remove_dir_all(const Path& path) const override;
  Result<void> rename(const Path& from, const Path& to) const override;
  Result<void> copy_file(const Path& from, const Path& to) const override;
};

inline std::string_view as_view(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace purlwick_lib::fs
