// A project or pattern delete is whole or nothing: refused, it leaves everything listed and
// opening; done, it leaves nothing that a list shows or a command trips on, and what a failed
// removal left on disk goes the next time the workspace is chosen.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/backends.h"
#include "support/harness.h"
#include "zip/zip.h"

namespace {

using namespace purlwick_test;

// Removing anything fails halfway, after the folder was moved aside.
class NoRemoval final : public ForwardingBackend {
 public:
  // Fails for any path. The delete commands still answer success, because the move aside has
  // already taken the folder out of the lists.
  purlwick_lib::Result<void> remove_dir_all(const pfs::Path&) const override {
    return purlwick_lib::fail(purlwick_lib::PwkError::io_errno(EBUSY));
  }
};

// One project and one pattern, written straight to disk. p1 uses pat and alone carries the tag
// "lace", so the tag list shows whether a deleted project still counts. `dir` is declared before
// `h`, so the harness is destroyed first and its folder outlives it.
struct Workspace {
  TempDir dir;
  Harness h;
  Workspace() {
    h.choose_workspace(dir.path());
    write_text(dir / "projects/p1/project.json",
               R"({"version":1,"id":"p1","title":"Socks","status":"active","yarn":[],"needles":[],)"
               R"("tags":["lace"],"pattern_ids":["pat"],"timer_enabled":false,"created_at":"c",)"
               R"("updated_at":"2024-01-01T00:00:00+00:00"})");
    write_text(dir / "projects/p1/counters.json", "{}");
    write_text(dir / "projects/p1/notes/n1.md", "# Gauge");
    write_text(dir / "patterns/pat/meta.json",
               R"({"version":1,"id":"pat","title":"Chart","filename":"chart.png","file_type":"image",)"
               R"("page_count":null,"created_at":"2024-01-01T00:00:00+00:00"})");
    write_text(dir / "patterns/pat/chart.png", "\x89PNG chart");
  }
  json::Value ok(const char* cmd, const std::string& args = "{}") { return h.ok(cmd, args); }
};

struct Delete {
  const char* cmd;
  const char* args;
  // Used as a path below the workspace and as the prefix of entry names in an exported bundle.
  const char* folder;  // projects/ or patterns/
};

const Delete kDeletes[] = {
    {"delete_project", R"({"projectId":"p1"})", "projects"},
    {"delete_pattern", R"({"patternId":"pat"})", "patterns"},
};

using Contents = std::map<std::string, std::string>;

// `contents` (of contents_below) without each of `folders` and all below it, except `kept`.
Contents without(Contents contents, const std::vector<std::string>& folders,
                 const std::set<std::string>& kept = {}) {
  std::erase_if(contents, [&](const auto& entry) {
    for (const auto& folder : folders) {
      // The slash makes the match cover the folder's own entry and all below it, but no sibling
      // with a longer name: "projects/p1" drops "projects/p1/" and "projects/p1/notes/n1.md" and
      // would keep "projects/p10/". `kept` matches whole entries, so a kept file needs its parent
      // folders listed too.
      if (entry.first.starts_with(folder + "/") && !kept.contains(entry.first)) return true;
    }
    return false;
  });
  return contents;
}

// Folders as failed removals leave them, in both places a delete moves a folder aside.
const std::string kLeftProject = "projects/.purlwick-deleting-0b6c2f1e-8f3a-4d2b-9c1e-5a7d3e9f1b24";
// A second one in the same folder, so a cleanup that stopped after its first find would fail the
// tests.
const std::string kLeftProject2 = "projects/.purlwick-deleting-c3d9e8a1-5b7f-4e20-8a6c-1f4b2d9e7a03";
const std::string kLeftPattern = "patterns/.purlwick-deleting-7e41a9d0-2c5b-4f86-a3d1-96b0c4e8f257";

// A workspace with one project, one pattern and the three folders above, each holding files
// and folders (locked/ among them) at several depths.
void write_leftovers_workspace(const stdfs::path& root) {
  write_text(root / "workspace.json",
             R"({"version":1,"theme":"latte","updated_at":"2024-01-01T00:00:00+00:00"})");
  write_project_record(root, "p1");
  write_text(root / "projects/p1/notes/n1.md", "# Gauge");
  write_text(root / "patterns/pat/meta.json", "{}");
  for (const auto& left : {kLeftProject, kLeftProject2, kLeftPattern}) {
    write_text(root / left / "project.json", "{}");
    write_text(root / left / "notes/n1.md", "# Gauge");
    write_text(root / left / "locked/a.txt", "a");
    write_text(root / left / "locked/sub/b.txt", "b");
    stdfs::create_directories(root / left / "empty");
  }
}

TEST(WholeDeletes, RefusedByAReadOnlyFolderLeavesEverything) {
  for (const auto& d : kDeletes) {
    SCOPED_TRACE(d.cmd);
    Workspace w;
    auto disk = std::make_shared<RefusingBackend>();
    // Moving a folder away changes its parent, so a read-only parent refuses the delete at its
    // first step, before anything inside the project or pattern is touched.
    disk->make_read_only(w.dir / d.folder);
    use_backend(w.h, disk);
    const auto before = contents_below(w.dir.path());

    EXPECT_EQ(w.h.err(d.cmd, d.args), "IO error: Permission denied (os error 13)");
    EXPECT_EQ(contents_below(w.dir.path()), before);
    // The same bytes on disk are not enough: both lists, the project and the pattern's asset must
    // still be served after the refused delete.
    EXPECT_EQ(w.ok("list_projects").as_array()->size(), 1u);
    EXPECT_EQ(w.ok("list_patterns").as_array()->size(), 1u);
    EXPECT_EQ(*w.ok("get_project", R"({"projectId":"p1"})").find("title"), json::Value("Socks"));
    EXPECT_TRUE(w.ok("get_pattern_asset_uri", R"({"patternId":"pat"})").as_string());
  }
}

TEST(WholeDeletes, DoneLeavesNothingAnyListOrCommandSees) {
  for (const bool removal_fails : {false, true}) {
    for (const auto& d : kDeletes) {
      SCOPED_TRACE(std::string(d.cmd) + (removal_fails ? ", removal fails after the move" : ""));
      Workspace w;
      if (removal_fails) use_backend(w.h, std::make_shared<NoRemoval>());

      EXPECT_TRUE(w.ok(d.cmd, d.args).is_null());
      const bool project = std::string_view(d.cmd) == "delete_project";
      EXPECT_EQ(w.ok("list_projects").as_array()->size(), project ? 0u : 1u);
      EXPECT_EQ(w.ok("list_patterns").as_array()->size(), project ? 1u : 0u);
      EXPECT_EQ(w.ok("list_all_tags"), project ? json::Value(json::Array{}) : json::Value(json::Array{"lace"}));
      // With a failing removal the folder set aside is still there, and the loop below checks it
      // instead. After a removal that worked, that loop has nothing to go through.
      if (!removal_fails) {
        EXPECT_EQ(list_names(w.dir / d.folder), std::vector<std::string>{});
      }

      // Whatever a failed removal left is named by no id and travels in no bundle.
      for (const auto& name : list_names(w.dir / d.folder)) {
        // The leftover's real folder name is passed as an id, so neither a read nor a second
        // delete may reach it by that name.
        const std::string id_args = project ? R"({"projectId":")" + name + "\"}"
                                            : R"({"patternId":")" + name + "\"}";
        EXPECT_EQ(w.h.err(project ? "get_project" : "get_pattern_asset_uri", id_args), "Not found: " + name);
        EXPECT_EQ(w.h.err(d.cmd, id_args), "Not found: " + name);
      }
      const stdfs::path out = w.dir / "all.zip";
      w.h.dialogs().answer(out);
      ASSERT_TRUE(w.h.call("export_all_projects").ok);
      const std::string zip = read_text(out);
      auto archive = purlwick_lib::zip::Reader::open(pfs::Bytes(zip.begin(), zip.end()));
      ASSERT_TRUE(archive);
      for (std::size_t i = 0; i < archive->size(); ++i) {
        // The workspace held a single item of the deleted kind, so any entry under that folder
        // could come only from the leftover.
        EXPECT_FALSE(archive->entry(i).name.starts_with(d.folder)) << archive->entry(i).name;
      }
    }
  }
}

TEST(WholeDeletes, ChoosingTheWorkspaceRemovesWhatFailedRemovalsLeftAndNothingElse) {
  TempDir dir;
  write_leftovers_workspace(dir.path());
  // Alike in name only, so never made by a delete: each stays byte for byte.
  write_text(dir / "projects/.purlwick-deleting-a-file", "a file, not a folder");
  write_text(dir / "outside/keep.txt", "a link's target");
  // A cleanup that followed the link would take outside/keep.txt with it, which the comparison at
  // the end would show.
  stdfs::create_directory_symlink(dir / "outside", dir / "projects/.purlwick-deleting-a-link");
  write_text(dir / "patterns/.purlwick-deleting/meta.json", "{}");  // the prefix cut short
  write_text(dir / "projects/.hidden/keep.txt", "hidden");
  write_text(dir / "patterns/.DS_Store", "finder");
  write_text(dir / ".purlwick-deleting-at-the-root/keep.txt", "not in projects/ or patterns/");
  write_text(dir / "projects/p1/.purlwick-deleting-inside/keep.txt", "not directly in projects/");
  const auto expected =
      without(contents_below(dir.path()), {kLeftProject, kLeftProject2, kLeftPattern});

  Harness h;
  h.dialogs().answer(dir.path());
  EXPECT_EQ(h.ok("choose_workspace"), json::Value(dir.path().string()));
  EXPECT_EQ(contents_below(dir.path()), expected);
}

TEST(WholeDeletes, WhatStillCannotBeRemovedNeverStopsTheWorkspaceOpening) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing; the root is passed in because each
    // case makes its own folder.
    void (*fault)(RefusingBackend& disk, const stdfs::path& root);
    std::vector<std::string> gone;  // set-aside folders removed with all below them ...
    std::set<std::string> kept;     // ... but these
  };
  // In the second case kLeftPattern is absent from `gone`: a folder that can't be listed can't be
  // searched for leftovers, while projects/ must still be cleared.
  const Case cases[] = {
      {"a read-only folder inside one",
       [](RefusingBackend& disk, const stdfs::path& root) {
         // Entries directly in locked/ can't be removed, so a.txt and sub/ stay, and with them the
         // folders above. sub/ itself is writable, so b.txt goes, as do project.json, notes/ and
         // empty/: one refusal must not end the removal of the rest.
         disk.make_read_only(root / kLeftProject / "locked");
       },
       {kLeftProject, kLeftProject2, kLeftPattern},
       {kLeftProject + "/", kLeftProject + "/locked/", kLeftProject + "/locked/a.txt",
        kLeftProject + "/locked/sub/"}},
      {"patterns/ cannot be listed",
       [](RefusingBackend& disk, const stdfs::path& root) { disk.refuse_read(root / "patterns"); },
       {kLeftProject, kLeftProject2},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_leftovers_workspace(dir.path());
    const auto expected = without(contents_below(dir.path()), c.gone, c.kept);
    Harness h;
    auto disk = std::make_shared<RefusingBackend>();
    c.fault(*disk, dir.path());
    // Set up before the choice, because leftovers are removed while the workspace is being chosen
    // and the fault has to be in force by then.
    use_backend_when_chosen(h, disk);

    h.dialogs().answer(dir.path());
    EXPECT_EQ(h.ok("choose_workspace"), json::Value(dir.path().string()));
    EXPECT_EQ(h.ok("get_workspace_path"), json::Value(dir.path().string()));
    const json::Value projects = h.ok("list_projects");
    ASSERT_TRUE(projects.as_array());
    EXPECT_EQ(projects.as_array()->size(), 1u);
    EXPECT_EQ(contents_below(dir.path()), expected);
  }
}

TEST(WholeDeletes, WhatAFailedRemovalLeftGoesWhenTheWorkspaceIsChosenAgain) {
  for (const auto& d : kDeletes) {
    SCOPED_TRACE(d.cmd);
    Workspace w;
    use_backend(w.h, std::make_shared<NoRemoval>());
    EXPECT_TRUE(w.ok(d.cmd, d.args).is_null());
    const auto left = list_names(w.dir / d.folder);
    ASSERT_EQ(left.size(), 1u);
    const std::string aside = std::string(d.folder) + "/" + left[0];
    const auto before = contents_below(w.dir.path());
    // Proves the leftover is there to begin with; otherwise `without` would drop nothing and the
    // last comparison would hold even if choosing cleared nothing.
    ASSERT_EQ(before.count(aside + "/"), 1u);

    w.h.choose_workspace(w.dir.path());
    EXPECT_EQ(list_names(w.dir / d.folder), std::vector<std::string>{});
    EXPECT_EQ(contents_below(w.dir.path()), without(before, {aside}));
  }
}

// The two commands differ on a missing folder: a project is reported as not found, while deleting
// a pattern that is already gone counts as success.
TEST(WholeDeletes, AFolderAlreadyGone) {
  Workspace w;
  stdfs::remove_all(w.dir / "projects/p1");
  stdfs::remove_all(w.dir / "patterns/pat");
  EXPECT_EQ(w.h.err("delete_project", R"({"projectId":"p1"})"), "Not found: p1");
  EXPECT_TRUE(w.ok("delete_pattern", R"({"patternId":"pat"})").is_null());
}

}  // namespace
