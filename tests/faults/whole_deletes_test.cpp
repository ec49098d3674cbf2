// A project or pattern delete is whole or nothing: refused, it leaves everything listed and
// opening; done, it leaves nothing that a list shows or a command trips on.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "support/backends.h"
#include "support/harness.h"
#include "zip/zip.h"

namespace {

using namespace purlwick_test;

// Removing anything fails halfway, after the folder was moved aside.
class NoRemoval final : public ForwardingBackend {
 public:
  purlwick_lib::Result<void> remove_dir_all(const pfs::Path&) const override {
    return purlwick_lib::fail(purlwick_lib::PwkError::io_errno(EBUSY));
  }
};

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
  const char* folder;  // projects/ or patterns/
};

const Delete kDeletes[] = {
    {"delete_project", R"({"projectId":"p1"})", "projects"},
    {"delete_pattern", R"({"patternId":"pat"})", "patterns"},
};

TEST(WholeDeletes, RefusedByAReadOnlyFolderLeavesEverything) {
  for (const auto& d : kDeletes) {
    SCOPED_TRACE(d.cmd);
    Workspace w;
    auto disk = std::make_shared<RefusingBackend>();
    disk->make_read_only(w.dir / d.folder);
    use_backend(w.h, disk);
    const auto before = contents_below(w.dir.path());

    EXPECT_EQ(w.h.err(d.cmd, d.args), "IO error: Permission denied (os error 13)");
    EXPECT_EQ(contents_below(w.dir.path()), before);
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
      if (!removal_fails) {
        EXPECT_EQ(list_names(w.dir / d.folder), std::vector<std::string>{});
      }

      // Whatever a failed removal left is named by no id and travels in no bundle.
      for (const auto& name : list_names(w.dir / d.folder)) {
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
        EXPECT_FALSE(archive->entry(i).name.starts_with(d.folder)) << archive->entry(i).name;
      }
    }
  }
}

TEST(WholeDeletes, AFolderAlreadyGone) {
  Workspace w;
  stdfs::remove_all(w.dir / "projects/p1");
  stdfs::remove_all(w.dir / "patterns/pat");
  EXPECT_EQ(w.h.err("delete_project", R"({"projectId":"p1"})"), "Not found: p1");
  EXPECT_TRUE(w.ok("delete_pattern", R"({"patternId":"pat"})").is_null());
}

}  // namespace
