// write_atomic: the temporary's name, replacement by rename, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fs/atomic_write.h"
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

}  // namespace
