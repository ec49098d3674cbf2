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
    out.insert(stdfs::relative(it->path(), dir).string() + (it->is_directory() ? "/" : ""));
  }
  return out;
}

std::vector<std::string> note_ids(const json::Value& list) {
  std::vector<std::string> ids;
  if (!list.as_array()) return {"not a list"};
  for (const auto& n : *list.as_array()) ids.push_back(*n.find("id")->as_string());
  return ids;
}

std::string with_id(std::string s, const std::string& id) {
  for (auto at = s.find("{id}"); at != std::string::npos; at = s.find("{id}", at + id.size())) {
    s.replace(at, 4, id);
  }
  return s;
}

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
    if (c.absent) stdfs::remove(projects / c.absent);
    auto disk = std::make_shared<RefusingBackend>();
    if (c.refused) disk->refuse_remove(projects / c.refused, EACCES);
    use_backend(h, disk);
    const auto before = paths_below(projects);

    const shell::Reply r = h.call(c.cmd, c.args);
    std::string id;
    if (auto v = json::parse(r.json); r.ok && v && v->find("id")) id = *v->find("id")->as_string();
    EXPECT_EQ(r.ok ? "ok " + r.json : "err " + r.error, with_id(c.answer, id));

    auto expected = before;
    for (const auto& p : c.removed) EXPECT_EQ(expected.erase(p), 1u) << p;
    for (const auto& p : c.added) expected.insert(with_id(p, id));
    EXPECT_EQ(paths_below(projects), expected);

    EXPECT_EQ(note_ids(h.ok("list_notes", R"({"projectId":"p1"})")), c.listed);
  }
}

}  // namespace
