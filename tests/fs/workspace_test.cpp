// Workspace path helpers, the id rule and the ws_fs accessor.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fs/workspace.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::PwkError;
namespace ws = purlwick_lib::fs::workspace;

// Checks the rules for workspace paths and ids, and how a command gets hold of its workspace. The
// path helpers only join names onto a root, so they are tested with roots that need not exist. Ids
// become parts of those paths, which is why check_id accepts only what can stand as a single path
// component. The last test shows that ws_fs hands out its own root and backend, independent of
// later changes to the shared state.
TEST(WorkspacePaths, HelpersJoinOneComponentEach) {
  struct Case {
    // Wrapping each call in a function of the root alone lets helpers with different arguments
    // share one table and run against several roots.
    std::function<stdfs::path(const stdfs::path&)> helper;
    const char* expected;  // below the root
  };
  // The page is printed in decimal without padding. 4294967295 is the largest 32-bit unsigned
  // value and would come out as -1 if it passed through a signed type.
  const std::vector<Case> cases = {
      {[](auto& r) { return ws::project_json(r, "p1"); }, "projects/p1/project.json"},
      {[](auto& r) { return ws::counters_json(r, "p1"); }, "projects/p1/counters.json"},
      {[](auto& r) { return ws::timer_json(r, "p1"); }, "projects/p1/timer.json"},
      {[](auto& r) { return ws::notes_dir(r, "p1"); }, "projects/p1/notes"},
      {[](auto& r) { return ws::annotations_dir(r, "p1"); }, "projects/p1/annotations"},
      {[](auto& r) { return ws::annotation_json(r, "p1", "abc", 12); },
       "projects/p1/annotations/abc-p12.json"},
      {[](auto& r) { return ws::annotation_json(r, "p1", "abc", 0); },
       "projects/p1/annotations/abc-p0.json"},
      {[](auto& r) { return ws::annotation_json(r, "p1", "abc", 4294967295u); },
       "projects/p1/annotations/abc-p4294967295.json"},
      {[](auto& r) { return ws::project_dir(r, "p1"); }, "projects/p1"},
      {[](auto& r) { return ws::pattern_dir(r, "9f"); }, "patterns/9f"},
      {[](auto& r) { return ws::pattern_meta_json(r, "9f"); }, "patterns/9f/meta.json"},
      {[](auto& r) { return ws::pattern_cache_dir(r, "9f"); }, "patterns/9f/_cache"},
      {[](auto& r) { return ws::workspace_json(r); }, "workspace.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.helper("/w").string(), std::string("/w/") + c.expected);
    // A trailing separator on the root gives the same paths.
    EXPECT_EQ(c.helper("/w/").string(), std::string("/w/") + c.expected);
    EXPECT_EQ(c.helper("/home/me/Knitting Stuff").string(),
              std::string("/home/me/Knitting Stuff/") + c.expected);
  }
}

TEST(WorkspacePaths, CheckId) {
  struct Case {
    std::string id;
    bool ok;
  };
  // Only the exact names "." and ".." are refused, so "..." and "a..b" pass. The last row needs
  // its explicit length of 3, or the string would end at the NUL and be the valid id "a".
  const std::vector<Case> cases = {
      {"a1b2c3d4-my-scarf", true},
      {"3f2c9a0e-1b7d-4c1e-9a53-0d6f2b8e4a71", true},
      {"...", true},
      {".hidden", true},
      {"a..b", true},
      {"Pullover \xc3\xa9t\xc3\xa9", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {"../etc", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = ws::check_id(c.id);
    EXPECT_EQ(r.has_value(), c.ok);
    // EXPECT does not stop the test, so the second condition keeps error() from being called on a
    // result that wrongly succeeded.
    if (!c.ok && !r.has_value()) {
      EXPECT_EQ(r.error(), PwkError::not_found(c.id));
      EXPECT_EQ(r.error().display(), "Not found: " + c.id);
    }
  }
}

TEST(WorkspacePaths, WsFsCopiesRootAndBackend) {
  SharedState state;
  auto none = ws::ws_fs(state);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().display(), "Workspace not configured");

  state.state.workspace = "/w";
  auto original = state.state.backend;
  auto got = ws::ws_fs(state);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->root, stdfs::path("/w"));
  EXPECT_EQ(got->backend, original);

  // A running command keeps its copies when the workspace changes meanwhile.
  state.state.workspace = "/other";
  // This is a different object, so the comparison below holds only if the earlier result kept the
  // old pointer.
  state.state.backend = std::make_shared<purlwick_lib::fs::NativeBackend>();
  EXPECT_EQ(got->root, stdfs::path("/w"));
  EXPECT_EQ(got->backend, original);
  ASSERT_TRUE(state.mutex.try_lock());  // the lock was released
  // The successful try_lock took the mutex, so it is given back before the state is destroyed.
  state.mutex.unlock();
}

}  // namespace
