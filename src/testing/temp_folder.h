#pragma once
// A fresh folder under the system's temporary folder (TMPDIR when set), removed with everything
// in it when its owner goes. The tests, benchmarks and fuzz targets make their workspaces in it.

#include <filesystem>

namespace purlwick_lib::testing {

class TempFolder {
 public:
  // Throws std::system_error when no folder can be made.
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

}  // namespace purlwick_lib::testing
