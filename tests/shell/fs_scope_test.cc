// What the page may read: only what the user picked in a dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fs_scope.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FsScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "picked" / "deeper");
    fs::create_directories(root_ / "elsewhere");
    for (auto p : {"picked/a.pdf", "picked/deeper/b.pdf", "elsewhere/secret.txt", "lone.pdf", "sibling.pdf"}) {
      std::ofstream(root_ / p) << "x";
    }
    fs::create_symlink(root_ / "elsewhere" / "secret.txt", root_ / "picked" / "link.txt");
  }
  purlwick_lib::testing::TempFolder tmp_;
  const fs::path root_ = tmp_.path();
};

TEST_F(FsScopeTest, NothingIsAllowedAtStart) {
  shell::FsScope scope;
  EXPECT_FALSE(scope.allows(root_ / "lone.pdf"));
  EXPECT_FALSE(scope.allows("/etc/passwd"));
}

TEST_F(FsScopeTest, PickedFileAndFolderEntriesOnly) {
  shell::FsScope scope;
  scope.allow_file(root_ / "lone.pdf");
  scope.allow_folder(root_ / "picked");
  struct Case {
    fs::path path;
    bool allowed;
  };
  const Case cases[] = {
      {root_ / "lone.pdf", true},
      {root_ / "sibling.pdf", false},
      {root_ / "picked", true},
      {root_ / "picked" / "a.pdf", true},
      {root_ / "picked" / "deeper" / "b.pdf", false},       // a folder grants its own entries only
      {root_ / "picked" / ".." / "sibling.pdf", false},      // ".." is resolved first
      {root_ / "picked" / "deeper" / ".." / "a.pdf", true},
      {root_ / "picked" / "link.txt", false},                // a link leading out of the folder
      {fs::path("lone.pdf"), false},                         // relative paths never
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
}

}  // namespace
