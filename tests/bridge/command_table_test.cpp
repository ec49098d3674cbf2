// The application's registry: every command name, its mode, its keys in decoding order and
// whether it gets the application handle.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib/bridge.h"

namespace {

using purlwick_lib::bridge::Mode;

// Pins the registry's contract with its callers: which names exist, how each one runs, which keys
// it reads and whether it is given the application handle. The expected rows are written out by
// hand, and the test compares in both directions, first each row against the registry and then
// each registry entry against the rows. A command added, renamed or dropped on one side only
// therefore fails, and an intended change has to be made in both places.
struct Row {
  const char* name;
  Mode mode;
  std::vector<std::string> keys;
  bool app;
};

const Mode S = Mode::Sync;
const Mode A = Mode::Async;

// Keys are compared as an ordered list, so swapping two of them fails even if the set is the same;
// get_annotations, for one, reads projectId last. In these rows a handle goes only with async
// commands, but async alone does not imply one: import_pattern_data runs async without it.
const std::vector<Row> kTable = {
    {"get_workspace_path", S, {}, false},
    {"choose_workspace", A, {}, true},
    {"get_workspace_settings", S, {}, false},
    {"update_workspace_settings", S, {"settings"}, false},
    {"save_custom_themes", S, {"customThemes"}, false},
    {"list_projects", S, {}, false},
    {"get_project", S, {"projectId"}, false},
    {"create_project", S, {"title"}, false},
    {"update_project", S, {"project"}, false},
    {"delete_project", S, {"projectId"}, false},
    {"list_all_tags", S, {}, false},
    {"save_pattern_position", S, {"projectId", "patternId", "page", "zoom", "scrollX", "scrollY"}, false},
    {"touch_project", S, {"projectId"}, false},
    {"get_counters", S, {"projectId"}, false},
    {"increment_main", S, {"projectId", "delta"}, false},
    {"increment_subcounter", S, {"projectId", "subcounterId", "delta"}, false},
    {"reset_counter", S, {"projectId", "counterId"}, false},
    {"add_subcounter", S, {"projectId", "label"}, false},
    {"update_subcounter", S, {"projectId", "subcounter"}, false},
    {"update_main_counter", S, {"projectId", "label", "targetRows"}, false},
    {"delete_subcounter", S, {"projectId", "subcounterId"}, false},
    {"set_counter_row", S, {"projectId", "counterId", "value"}, false},
    {"get_timer", S, {"projectId"}, false},
    {"start_timer", S, {"projectId"}, false},
    {"stop_timer", S, {"projectId"}, false},
    {"reset_timer", S, {"projectId"}, false},
    {"list_notes", S, {"projectId"}, false},
    {"create_note", S, {"projectId", "title"}, false},
    {"save_note", S, {"projectId", "noteId", "content"}, false},
    {"rename_note", S, {"projectId", "noteId", "title"}, false},
    {"delete_note", S, {"projectId", "noteId"}, false},
    {"get_note_content", S, {"projectId", "noteId"}, false},
    {"get_annotations", S, {"patternId", "page", "projectId"}, false},
    {"save_annotations", S, {"annotation", "projectId"}, false},
    {"list_patterns", S, {}, false},
    {"delete_pattern", S, {"patternId"}, false},
    {"get_pattern_asset_uri", S, {"patternId"}, false},
    {"import_pattern", A, {"title"}, true},
    {"import_pattern_data", A, {"title", "filename", "data"}, false},
    {"render_pdf_page", A, {"patternId", "page", "scale"}, true},
    {"export_project", A, {"projectId"}, true},
    {"export_all_projects", A, {}, true},
    {"import_project", A, {"filePath", "fileBytes", "overwriteIds"}, true},
};

TEST(CommandTable, EveryCommandIsRegisteredAsTabled) {
  auto registry = purlwick_lib::bridge::all_commands();
  for (const auto& row : kTable) {
    SCOPED_TRACE(row.name);
    const auto* e = registry.find(row.name);
    // Fatal because e is dereferenced next. The first missing command ends the test, so later rows
    // and the reverse check are not reached, while the mismatches below are all collected.
    ASSERT_NE(e, nullptr) << "not registered";
    EXPECT_EQ(e->mode, row.mode);
    EXPECT_EQ(e->keys, row.keys);
    EXPECT_EQ(e->wants_app_handle, row.app);
  }
  // The reverse direction: the loop above can't notice a registered command that has no row. Names
  // go into a set, so a row entered twice would pass unnoticed here.
  std::set<std::string> tabled;
  for (const auto& row : kTable) tabled.insert(row.name);
  for (const auto& e : registry.entries()) {
    EXPECT_TRUE(tabled.count(e.name)) << "unexpected command " << e.name;
  }
}

}  // namespace
