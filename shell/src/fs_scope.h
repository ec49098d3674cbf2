#pragma once
// Paths the file-system service may touch. Empty at start; the dialogs add what the user picks.

#include <filesystem>
#include <mutex>
#include <set>

namespace shell {

class FsScope {
 public:
  // A picked file: that file only.
  void allow_file(const std::filesystem::path& p);
  // A picked folder: the folder and the entries directly inside it.
  void allow_folder(const std::filesystem::path& p);
  // Relative paths are never allowed; ".." and links are resolved before the check.
  bool allows(const std::filesystem::path& p) const;

 private:
  mutable std::mutex mutex_;  // guards files_ and folders_ (dialogs answer on any thread)
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;
};

}  // namespace shell
