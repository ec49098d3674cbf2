// Commands that change a project's files answer success only for a change that happened: a
// removal the disk refuses is an error, and nothing is written into a project that is gone.

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/harness.h"
#include "support/backends.h"

namespace {

using namespace purlwick_test;

// Every folder (with a trailing "/") and file below `dir`, relative to it.
std::set<std::string> paths_below(const stdfs::path& dir) {
  std::set<std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator();
       ++it) {
    // A folder made by a command shows up even when it is empty, and the trailing slash keeps it
    // from passing for a file of the same name.
    out.insert(stdfs::relative(it->path(), dir).string() + (it->is_directory() ? "/" : ""));
  }
  return out;
}

// A value that is no array becomes one id no note has, since an empty result would match the cases
// that expect no notes. Entries passed in must have a string id.
std::vector<std::string> note_ids(const json::Value& list) {
  std::vector<std::string> ids;
  if (!list.as_array()) return {"not a list"};
  for (const auto& n : *list.as_array()) ids.push_back(*n.find("id")->as_string());
  return ids;
}

// The search resumes behind the inserted id, so an id that held the placeholder itself could not
// loop. With id "x7", "p2/notes/{id}.md" matches at 9, becomes "p2/notes/x7.md", and the search
// goes on from 11.
std::string with_id(std::string s, const std::string& id) {
  for (auto at = s.find("{id}"); at != std::string::npos; at = s.find("{id}", at + id.size())) {
    s.replace(at, 4, id);
  }
  return s;
}

// Pattern pat and page 0 make the file name pat-p0.json that the last case below expects.
const std::string kAnnotation =
    R"({"version":1,"pattern_id":"pat","page":0,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})";

TEST(UnwrittenChanges, AnswerMatchesWhatIsOnDisk) {
  struct Case {
    const char* what;
    const char* absent;   // removed before the call (below projects/)
    const char* refused;  // a removal the disk refuses with EACCES (below projects/)
    const char* cmd;
    std::string args;
    std::string answer;             // "ok <json>" or "err <text>"; {id} stands for a new note's id
    std::set<std::string> removed;  // below projects/, compared with the tree before the call
    std::set<std::string> added;
    std::vector<std::string> listed;  // p1's notes afterwards
  };
  const std::string denied = "err IO error: Permission denied (os error 13)";
  // The first two cases pin the order of a note delete: meta file first, then text. With the meta
  // removal refused, both files stay and n1 is still listed. With the text removal refused, the
  // meta file is already gone, so the command answers an error though n1 has left the list. The
  // other order could leave a listed note without its text.
  const Case cases[] = {
      {"the meta removal refused: the note stays whole", nullptr, "p1/notes/n1.meta.json",
       "delete_note", R"({"projectId":"p1","noteId":"n1"})", denied, {}, {}, {"n1"}},
      {"the text removal refused", nullptr, "p1/notes/n1.md", "delete_note",
       R"({"projectId":"p1","noteId":"n1"})", denied, {"p1/notes/n1.meta.json"}, {}, {}},
      {"the text already gone", "p1/notes/n1.md", nullptr, "delete_note",
       R"({"projectId":"p1","noteId":"n1"})", "ok null", {"p1/notes/n1.meta.json"}, {}, {}},
      {"an unknown note", nullptr, nullptr, "delete_note", R"({"projectId":"p1","noteId":"n9"})",
       "ok null", {}, {}, {"n1"}},
      {"a note in a folder without project.json", nullptr, nullptr, "create_note",
       R"({"projectId":"bare","title":"Gauge"})", "err Not found: bare", {}, {}, {"n1"}},
      {"a note in a project with no folder", nullptr, nullptr, "create_note",
       R"({"projectId":"ghost","title":"Gauge"})", "err Not found: ghost", {}, {}, {"n1"}},
      {"a page in a folder without project.json", nullptr, nullptr, "save_annotations",
       R"({"projectId":"bare","annotation":)" + kAnnotation + "}", "err Not found: bare", {}, {},
       {"n1"}},
      {"a page in a project with no folder", nullptr, nullptr, "save_annotations",
       R"({"projectId":"ghost","annotation":)" + kAnnotation + "}", "err Not found: ghost", {}, {},
       {"n1"}},
      {"a note in a project without a notes folder", nullptr, nullptr, "create_note",
       R"({"projectId":"p2","title":"Gauge"})",
       R"(ok {"version":1,"id":"{id}","title":"Gauge","created_at":"2024-05-01T10:00:00+00:00",)"
       R"("updated_at":"2024-05-01T10:00:00+00:00"})",
       {}, {"p2/notes/", "p2/notes/{id}.meta.json", "p2/notes/{id}.md"}, {"n1"}},
      {"a page in a project without an annotations folder", nullptr, nullptr, "save_annotations",
       R"({"projectId":"p2","annotation":)" + kAnnotation + "}", "ok null", {},
       {"p2/annotations/", "p2/annotations/pat-p0.json"}, {"n1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedClock clock{"2024-05-01T10:00:00+00:00"};
    TempDir dir;
    const stdfs::path projects = dir / "projects";
    Harness h;
    h.choose_workspace(dir.path());
    write_project_record(dir.path(), "p1");
    write_text(projects / "p1/notes/n1.meta.json",
               R"({"version":1,"id":"n1","title":"t","created_at":"c","updated_at":"u"})");
    write_text(projects / "p1/notes/n1.md", "# Gauge");
    write_project_record(dir.path(), "p2");
    write_text(projects / "bare/notes/stray.md", "left behind");
    // Done before the tree is recorded, so this file does not count as removed by the command.
    if (c.absent) stdfs::remove(projects / c.absent);
    auto disk = std::make_shared<RefusingBackend>();
    if (c.refused) disk->refuse_remove(projects / c.refused, EACCES);
    use_backend(h, disk);
    const auto before = paths_below(projects);

    const shell::Reply r = h.call(c.cmd, c.args);
    std::string id;
    // A new note's id is known only from the reply. For an error or "ok null" it stays empty, and
    // those expected answers have no placeholder to fill.
    if (auto v = json::parse(r.json); r.ok && v && v->find("id")) id = *v->find("id")->as_string();
    EXPECT_EQ(r.ok ? "ok " + r.json : "err " + r.error, with_id(c.answer, id));

    auto expected = before;
    // erase returns 1 only for a path that was in the tree, so a misspelt path in a case fails
    // here. Comparing whole sets afterwards also catches extras, such as a temporary left behind.
    for (const auto& p : c.removed) EXPECT_EQ(expected.erase(p), 1u) << p;
    for (const auto& p : c.added) expected.insert(with_id(p, id));
    EXPECT_EQ(paths_below(projects), expected);

    // Asks for p1 whichever project the command went to, so a note made in p2 must not appear
    // here.
    EXPECT_EQ(note_ids(h.ok("list_notes", R"({"projectId":"p1"})")), c.listed);
  }
}

// A folder left without project.json (a project removed elsewhere, in part) takes no write:
// every command that writes into a project answers Not found and leaves every byte as it was.
TEST(UnwrittenChanges, NothingIsWrittenIntoAProjectThatIsGone) {
  // Serves both as an argument and as the subcounter stored in counters.json, so the commands that
  // name s1 would find it if they got as far as reading the file.
  const std::string sub =
      R"({"id":"s1","label":"L","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0})";
  const std::pair<const char*, std::string> writes[] = {
      {"update_project", R"({"project":{"version":1,"id":"bare","title":"Back","status":"active",)"
                         R"("yarn":[],"needles":[],"tags":[],"pattern_ids":[],"timer_enabled":false,)"
                         R"("created_at":"c","updated_at":"u"}})"},
      {"touch_project", "{}"},
      {"save_pattern_position", R"({"patternId":"pat","page":3})"},
      {"increment_main", R"({"delta":1})"},
      {"increment_subcounter", R"({"subcounterId":"s1","delta":1})"},
      {"set_counter_row", R"({"counterId":"s1","value":4})"},
      {"reset_counter", R"({"counterId":"s1"})"},
      {"add_subcounter", R"({"label":"x"})"},
      {"update_subcounter", R"({"subcounter":)" + sub + "}"},
      {"update_main_counter", R"({"label":"x"})"},
      {"delete_subcounter", R"({"subcounterId":"s1"})"},
      {"start_timer", "{}"},
      {"stop_timer", "{}"},
      {"reset_timer", "{}"},
      {"get_timer", "{}"},
      {"create_note", R"({"title":"x"})"},
      {"save_note", R"({"noteId":"n1","content":"typed"})"},
      {"rename_note", R"({"noteId":"n1","title":"x"})"},
      {"save_annotations", R"({"annotation":)" + kAnnotation + "}"},
  };
  ScopedClock clock{"2024-05-01T10:00:00+00:00"};
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  const stdfs::path bare = dir / "projects/bare";
  write_text(bare / "counters.json",
             R"({"version":1,"main":{"id":"ctr-main","label":"M","current_row":2,"target_rows":null},)"
             R"("subcounters":[)" + sub + R"(],"updated_at":"u"})");
  // The session began an hour before the fixed clock, so there is a running one for stop_timer to
  // end. Only the missing project.json is left as a reason to refuse.
  write_text(bare / "timer.json",
             R"({"version":1,"total_seconds":60,"active_session_started_at":"2024-05-01T09:00:00+00:00","sessions":[]})");
  write_text(bare / "notes/n1.meta.json",
             R"({"version":1,"id":"n1","title":"t","created_at":"c","updated_at":"u"})");
  write_text(bare / "notes/n1.md", "# Gauge");
  const auto before = contents_below(dir / "projects");
  for (const auto& [cmd, rest] : writes) {
    SCOPED_TRACE(cmd);
    // Puts projectId in front of the command's own arguments by dropping their opening brace:
    // {"delta":1} becomes {"projectId":"bare","delta":1}. An empty object is handled apart, as the
    // comma would otherwise stand before the closing brace and break the JSON.
    const std::string args = R"({"projectId":"bare")" + (rest == "{}" ? "}" : "," + rest.substr(1));
    EXPECT_EQ(h.err(cmd, args), "Not found: bare");
    // `before` is taken once, ahead of the loop, so a change by one command cannot become the
    // baseline for the next.
    EXPECT_EQ(contents_below(dir / "projects"), before);
  }
  EXPECT_EQ(h.ok("list_projects", "{}"), json::Value(json::Array{}));
}

}  // namespace
