// A folder moved away and back (a stick pulled and put back, a synced folder moved) loses
// nothing: what isn't there is never read as empty, and no write makes it anew.

#include <gtest/gtest.h>

#include <string>

#include "json/value.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;

std::string answer(const shell::Reply& r) { return r.ok ? "ok " + r.json : "err " + r.error; }

std::string str(const json::Value& v, std::string_view key) {
  const json::Value* field = v.find(key);
  return field && field->as_string() ? *field->as_string() : "<missing " + std::string(key) + ">";
}

// One line of markup, and the same as a JSON string's inside.
const std::string kLine = R"([{"type":"path","id":"s1"}])";
const std::string kLineEscaped = R"([{\"type\":\"path\",\"id\":\"s1\"}])";

// The reads of a project's note text and page markup: what a present project answers, and
// that a project gone (its folder moved away, or its project.json missing) is an error.
TEST(FolderAway, ReadsOfAGoneProjectSaySoAndReadItsFilesOnceBack) {
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  const stdfs::path projects = dir / "projects";
  write_project_record(dir.path(), "p1");
  const std::string note = str(h.ok("create_note", R"({"projectId":"p1","title":"Cast on"})"), "id");
  h.ok("save_note", R"({"projectId":"p1","noteId":")" + note + R"(","content":"Cast on 120"})");
  h.ok("save_annotations", R"({"projectId":"p1","annotation":{"version":1,"pattern_id":"pat",)"
                           R"("page":1,"navigation_bars":[],"markup_layer":")" +
                               kLineEscaped + R"(","updated_at":"u"}})");
  // A folder left without project.json, its note text still on disk.
  write_text(projects / "bare/notes/n1.md", "left behind");
  write_text(projects / "bare/annotations/pat-p1.json", "{}");

  struct Read {
    const char* what;
    const char* cmd;
    std::string args;
    std::string present;  // the answer while the project is there
  };
  const Read reads[] = {
      {"a saved note", "get_note_content",
       R"({"projectId":"p1","noteId":")" + note + R"("})", R"(ok "Cast on 120")"},
      {"a note id nobody saved", "get_note_content", R"({"projectId":"p1","noteId":"nope"})",
       R"(ok "")"},
      {"a page with a saved line", "get_annotations",
       R"({"projectId":"p1","patternId":"pat","page":1})", "markup " + kLine},
      {"a page never annotated", "get_annotations",
       R"({"projectId":"p1","patternId":"pat","page":2})", "markup []"},
  };
  auto read = [&](const Read& r) {
    const shell::Reply reply = h.call(r.cmd, r.args);
    if (!reply.ok || std::string_view(r.cmd) != "get_annotations") return answer(reply);
    const auto page = json::parse(reply.json);
    return "markup " + (page ? str(*page, "markup_layer") : reply.json);
  };

  for (const auto& r : reads) EXPECT_EQ(read(r), r.present) << r.what;

  stdfs::rename(projects / "p1", dir / "p1 (moved)");
  for (const auto& r : reads) EXPECT_EQ(read(r), "err Not found: p1") << r.what << ", moved away";
  EXPECT_EQ(answer(h.call("get_note_content", R"({"projectId":"bare","noteId":"n1"})")),
            "err Not found: bare");
  EXPECT_EQ(answer(h.call("get_annotations", R"({"projectId":"bare","patternId":"pat","page":1})")),
            "err Not found: bare");
  EXPECT_FALSE(stdfs::exists(projects / "p1"));

  stdfs::rename(dir / "p1 (moved)", projects / "p1");
  for (const auto& r : reads) EXPECT_EQ(read(r), r.present) << r.what << ", back";
}

// With the workspace folder moved away, a write fails and makes nothing: a workspace made anew
// would hold the new thing alone, list it as the only project, and stand in the real folder's
// way back.
TEST(FolderAway, WritesIntoAGoneWorkspaceMakeNothing) {
  TempDir outside;
  const stdfs::path bundle = outside / "hat.zip";
  const stdfs::path picture = outside / "chart.png";
  write_text(picture, std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  {
    TempDir other;
    Harness maker;
    maker.choose_workspace(other.path());
    const std::string id = str(maker.ok("create_project", R"({"title":"Hat"})"), "id");
    maker.dialogs().answer(bundle);
    maker.ok("export_project", R"({"projectId":")" + id + "\"}");
  }

  struct Write {
    const char* cmd;
    std::string args;
  };
  const Write writes[] = {
      {"create_project", R"({"title":"Socks"})"},
      {"import_pattern_data",
       R"({"title":"Chart","filename":"chart.pdf","data":[37,80,68,70,45,49,46,52]})"},
      {"import_pattern", R"({"title":"Chart"})"},
      {"import_project", R"({"filePath":")" + bundle.string() + R"(","overwriteIds":[]})"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.cmd);
    TempDir parent;
    const stdfs::path ws = parent / "Knitting";
    Harness h;
    h.choose_workspace(ws);
    write_project_record(ws, "p1");
    const auto before = contents_below(ws);

    stdfs::rename(ws, parent / "Knitting (moved)");
    h.dialogs().answer(picture);
    EXPECT_EQ(answer(h.call(w.cmd, w.args)), "err IO error: the workspace folder is not there");
    EXPECT_FALSE(stdfs::exists(ws));

    stdfs::rename(parent / "Knitting (moved)", ws);
    EXPECT_EQ(contents_below(ws), before);
    // Back in its place, the same write goes through.
    h.dialogs().answer(picture);
    EXPECT_TRUE(h.call(w.cmd, w.args).ok);
  }
}

}  // namespace
