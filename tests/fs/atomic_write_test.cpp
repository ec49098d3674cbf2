// write_atomic: the temporary's name, replacement by rename, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fs/atomic_write.h"
#include "fs/file_io.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::PwkError;
using purlwick_lib::fs::temp_path_for;
using purlwick_lib::fs::write_atomic;

TEST(AtomicWrite, TemporaryNameReplacesTheLastExtension) {
  struct Case {
    const char* target;
    const char* temp;
  };
  const std::vector<Case> cases = {
      {"/w/project.json", "/w/project.tmp"},
      {"/w/x.meta.json", "/w/x.meta.tmp"},
      {"/w/abc.md", "/w/abc.tmp"},
      {"/w/notes", "/w/notes.tmp"},
      {"/w/.hidden", "/w/.hidden.tmp"},
      {"/w/a.b/c", "/w/a.b/c.tmp"},  // a dot in a folder name does not count
      {"/w/p-p0.json", "/w/p-p0.tmp"},
      {"rel.json", "rel.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(temp_path_for(c.target).string(), c.temp) << c.target;
  }
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesOnlyIt) {
  TempDir dir;
  auto target = dir / "workspace.json";
  ASSERT_TRUE(write_atomic(target, "first, longer content").has_value());
  EXPECT_EQ(read_text(target), "first, longer content");
  // A stray temporary from an earlier failure is simply overwritten.
  write_text(dir / "workspace.tmp", "stray stray stray stray stray");
  ASSERT_TRUE(write_atomic(target, "second").has_value());
  EXPECT_EQ(read_text(target), "second");
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"workspace.json"});
  ASSERT_TRUE(write_atomic(target, "").has_value());
  EXPECT_EQ(read_text(target), "");
}

TEST(AtomicWrite, FailedRenameKeepsTheCompleteTemporaryAndTheOldTarget) {
  TempDir dir;
  // A non-empty folder under the target's name cannot be replaced by a file.
  auto target = dir / "workspace.json";
  write_text(target / "old", "old record");
  auto r = write_atomic(target, "new record");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PwkError::Kind::Io);
  EXPECT_EQ(read_text(dir / "workspace.tmp"), "new record");
  EXPECT_EQ(read_text(target / "old"), "old record");
}

TEST(AtomicWrite, SiblingsUseTheirOwnTemporaries) {
  TempDir dir;
  // a.md goes through a.tmp, a.meta.json through a.meta.tmp: block only the first.
  stdfs::create_directories(dir / "a.tmp" / "blocker");
  auto md = write_atomic(dir / "a.md", "# body");
  ASSERT_FALSE(md.has_value());
  EXPECT_EQ(md.error(), PwkError::io_errno(EISDIR));
  EXPECT_FALSE(stdfs::exists(dir / "a.md"));
  ASSERT_TRUE(write_atomic(dir / "a.meta.json", "{}").has_value());
  EXPECT_EQ(read_text(dir / "a.meta.json"), "{}");
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.meta.json", "a.tmp"}));
}

TEST(AtomicWrite, MissingFolderFailsWithoutCreatingIt) {
  TempDir dir;
  auto r = write_atomic(dir / "projects" / "p1" / "counters.json", "{}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), PwkError::io_errno(ENOENT));
  EXPECT_TRUE(list_names(dir.path()).empty());
}

// A fresh temporary (import entries, page images) never stays behind: whether the content or the
// rename fails, only what was there before remains.
TEST(AtomicWrite, FreshTemporariesAreRemovedOnFailure) {
  using purlwick_lib::fs::TempFile;
  using purlwick_lib::fs::write_all;
  using purlwick_lib::fs::write_then_rename;
  const PwkError broken = PwkError::zip("entry is broken");
  struct Case {
    const char* what;
    bool target_is_folder;  // a non-empty folder under the target's name: the rename fails
    bool fill_fails;
    std::vector<std::string> names;  // the folder's names afterwards
  } cases[] = {
      {"written and renamed", false, false, {"a.jpg"}},
      {"the content fails half-way", false, true, {"a.jpg"}},
      {"the rename fails", true, false, {"a.jpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto target = dir / "a.jpg";
    if (c.target_is_folder) {
      write_text(target / "keep", "old");
    } else {
      write_text(target, "old");
    }
    auto r = write_then_rename(target, TempFile::Fresh, [&](int fd) -> purlwick_lib::Result<void> {
      if (auto ok = write_all(fd, "new"); !ok) return ok;
      if (c.fill_fails) return std::unexpected(broken);
      return {};
    });
    EXPECT_EQ(r.has_value(), !c.fill_fails && !c.target_is_folder);
    EXPECT_EQ(list_names(dir.path()), c.names);
    if (!c.target_is_folder) {
      EXPECT_EQ(read_text(target), r ? "new" : "old");
    }
  }
}

}  // namespace
