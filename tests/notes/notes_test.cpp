// Note commands through the command handler on a temporary workspace.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "commands/notes.h"
#include "json/record.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using purlwick_lib::commands::notes::NoteMeta;

// Runs the note commands with JSON arguments and compares both their replies and the files they
// leave in the notes folder. A note is a pair of files: its text in "<id>.md" and its title and
// times in "<id>.meta.json", which is the file that the list is built from. The fixture prepares a
// workspace with project p1 and a fixed clock, which tests move forward by hand to control the
// order of the list. Tests that need a particular stored state write the files themselves, using
// this function for the meta text.
std::string meta_json(const std::string& id, const std::string& updated_at,
                      const std::string& title = "t") {
  return R"({"version":1,"id":")" + id + R"(","title":")" + title +
         R"(","created_at":"2020-01-01T00:00:00+00:00","updated_at":")" + updated_at + "\"}";
}

// Keeps the order of the reply, since callers compare the sorting too. A reply that does not parse
// is recorded as a failure and gives an empty list.
std::vector<std::string> ids_of(const json::Value& list) {
  std::vector<std::string> ids;
  auto notes = json::read_value<std::vector<NoteMeta>>(list);
  EXPECT_TRUE(notes.has_value());
  if (notes) {
    for (const auto& n : *notes) ids.push_back(n.id);
  }
  return ids;
}

// Members are destroyed in reverse order, so the harness goes before the clock and the temporary
// folder that its commands use.
class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.choose_workspace(dir.path());
    write_project_record(dir.path(), "p1");
    // Tests write files straight into the notes folder, and some do so before any command could
    // have made it.
    stdfs::create_directories(notes());
  }
  stdfs::path notes() { return dir / "projects" / "p1" / "notes"; }
  // On a parse failure this returns a default NoteMeta, so the test goes on and reports its other
  // mismatches too.
  NoteMeta as_meta(const json::Value& v) {
    auto m = json::read_value<NoteMeta>(v);
    EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
    return m ? *m : NoteMeta{};
  }
  // The extra text is pasted in just before the closing brace, so it has to begin with a comma:
  // args("n1", R"(,"title":"x")") gives {"projectId":"p1","noteId":"n1","title":"x"}. The note id
  // is not escaped.
  std::string args(const std::string& note_id, const std::string& extra = "") {
    return R"({"projectId":"p1","noteId":")" + note_id + "\"" + extra + "}";
  }

  TempDir dir;
  ScopedClock clock{"2024-05-01T10:00:00+00:00"};
  Harness h;
};

TEST_F(NotesTest, LifeOfANote) {
  NoteMeta first = as_meta(h.ok("create_note", R"({"projectId":"p1","title":" Gauge "})"));
  // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      first.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(first.title, " Gauge ");
  EXPECT_EQ(first.version, 1u);
  EXPECT_EQ(first.created_at, "2024-05-01T10:00:00+00:00");
  EXPECT_EQ(first.updated_at, first.created_at);
  // The comparison is exact, so it also fixes the key order, the two-space indent and the lack of
  // a final newline.
  EXPECT_EQ(read_text(notes() / (first.id + ".meta.json")), R"({
  "version": 1,
  "id": ")" + first.id + R"(",
  "title": " Gauge ",
  "created_at": "2024-05-01T10:00:00+00:00",
  "updated_at": "2024-05-01T10:00:00+00:00"
})");
  EXPECT_EQ(read_text(notes() / (first.id + ".md")), "");
  EXPECT_EQ(h.ok("get_note_content", args(first.id)), json::Value(""));

  // The later time makes the second note sort first. Its title equals the first one's, which shows
  // that titles need not be unique.
  clock.set("2024-05-01T10:00:01.5+00:00");
  NoteMeta second = as_meta(h.ok("create_note", R"({"projectId":"p1","title":" Gauge "})"));
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(ids_of(h.ok("list_notes", R"({"projectId":"p1"})")),
            (std::vector<std::string>{second.id, first.id}));

  // Renaming moves updated_at but not created_at, so the first note goes back to the top. An empty
  // title is accepted.
  clock.set("2024-05-01T11:00:00+00:00");
  NoteMeta renamed = as_meta(h.ok("rename_note", args(first.id, R"(,"title":"")")));
  EXPECT_EQ(renamed.title, "");
  EXPECT_EQ(renamed.created_at, "2024-05-01T10:00:00+00:00");
  EXPECT_EQ(renamed.updated_at, "2024-05-01T11:00:00+00:00");
  EXPECT_EQ(ids_of(h.ok("list_notes", R"({"projectId":"p1"})")),
            (std::vector<std::string>{first.id, second.id}));

  clock.set("2024-05-01T12:00:00+00:00");
  EXPECT_TRUE(h.ok("save_note", args(second.id, R"(,"content":"# Hi\nStrikket \u00e6 \t")"))
                  .is_null());
  EXPECT_EQ(read_text(notes() / (second.id + ".md")), "# Hi\nStrikket \xc3\xa6 \t");
  EXPECT_EQ(h.ok("get_note_content", args(second.id)), json::Value("# Hi\nStrikket \xc3\xa6 \t"));
  EXPECT_EQ(ids_of(h.ok("list_notes", R"({"projectId":"p1"})")),
            (std::vector<std::string>{second.id, first.id}));

  EXPECT_TRUE(h.ok("delete_note", args(first.id)).is_null());
  // Deleting a note that is already gone succeeds as well.
  EXPECT_TRUE(h.ok("delete_note", args(first.id)).is_null());
  EXPECT_EQ(list_names(notes()),
            (std::vector<std::string>{second.id + ".md", second.id + ".meta.json"}));
  EXPECT_EQ(ids_of(h.ok("list_notes", R"({"projectId":"p1"})")),
            (std::vector<std::string>{second.id}));
}

// Which files the list reads, and how it orders them (text order of updated_at, newest first).
TEST_F(NotesTest, ListKeepsJsonEntriesOnly) {
  write_text(notes() / "a.meta.json", meta_json("a", "2024-03-01T00:00:00+00:00"));
  // The id in the list comes from the content, not from the file name.
  write_text(notes() / "other.json", meta_json("from-content", "2024-03-01T00:00:00Z"));
  write_text(notes() / "b.meta.json", meta_json("b", "2024-03-01T00:00:00.5+00:00"));
  write_text(notes() / "c.meta.json", meta_json("c", "2024"));
  // Entries that do not parse are left out without making the whole list fail.
  write_text(notes() / "broken.json", R"({"version":1,"id":"x"})");
  write_text(notes() / "empty.json", "");
  // The files from here on that must be ignored carry "2030", so any of them read by mistake would
  // lead the list. For std::filesystem the name ".json" is a stem without an extension.
  write_text(notes() / "x.md", meta_json("md", "2030"));
  write_text(notes() / "x.meta.tmp", meta_json("tmp", "2030"));
  write_text(notes() / ".json", meta_json("hidden", "2030"));
  write_text(notes() / "UP.JSON", meta_json("upper", "2030"));
  write_text(notes() / "UP.json.bak", meta_json("bak", "2030"));
  stdfs::create_directories(notes() / "folder.json");
  // The first three times differ only after the seconds, where "Z" sorts above "." and "." above
  // "+". "2024" is a prefix of the others and so comes last.
  EXPECT_EQ(ids_of(h.ok("list_notes", R"({"projectId":"p1"})")),
            (std::vector<std::string>{"from-content", "b", "a", "c"}));

  // Neither project has a folder yet, and both give an empty list instead of an error.
  for (const char* project : {"p2", "ghost"}) {
    EXPECT_EQ(h.ok("list_notes", std::string(R"({"projectId":")") + project + "\"}"),
              json::Value(json::Array{}))
        << project;
  }
  stdfs::create_directories(dir / "projects" / "p2");
  EXPECT_EQ(h.ok("list_notes", R"({"projectId":"p2"})"), json::Value(json::Array{}));
}

TEST_F(NotesTest, SaveNoteKeepsTextWhateverHappensToMeta) {
  const std::string stored = meta_json("n1", "2020-01-01T00:00:00+00:00");
  // No meta file: the text is written, no meta appears, the note is not listed.
  EXPECT_TRUE(h.ok("save_note", args("n1", R"(,"content":"one")")).is_null());
  EXPECT_EQ(read_text(notes() / "n1.md"), "one");
  EXPECT_EQ(list_names(notes()), std::vector<std::string>{"n1.md"});
  EXPECT_EQ(h.ok("list_notes", R"({"projectId":"p1"})"), json::Value(json::Array{}));

  // A meta file that does not parse is left alone.
  write_text(notes() / "n1.meta.json", "{");
  EXPECT_TRUE(h.ok("save_note", args("n1", R"(,"content":"two")")).is_null());
  EXPECT_EQ(read_text(notes() / "n1.md"), "two");
  EXPECT_EQ(read_text(notes() / "n1.meta.json"), "{");

  // The meta write fails: still success, text saved, time stamp unchanged.
  write_text(notes() / "n1.meta.json", stored);
  // A folder with the name of the temporary file blocks the meta write: "n1.meta.json" is written
  // by way of "n1.meta.tmp".
  stdfs::create_directories(notes() / "n1.meta.tmp");
  EXPECT_TRUE(h.ok("save_note", args("n1", R"(,"content":"three")")).is_null());
  EXPECT_EQ(read_text(notes() / "n1.md"), "three");
  EXPECT_EQ(read_text(notes() / "n1.meta.json"), stored);

  // A project that is gone gets nothing written, not even its notes folder.
  EXPECT_EQ(h.err("save_note", R"({"projectId":"p9","noteId":"n1","content":"x"})"),
            "Not found: p9");
  EXPECT_FALSE(stdfs::exists(dir / "projects" / "p9"));
}

TEST_F(NotesTest, RenameAndContentFailures) {
  EXPECT_EQ(h.err("rename_note", args("missing", R"(,"title":"x")")), "Not found: missing");
  // Column 53 is the closing brace, the point where the parser knows that the field is missing.
  write_text(notes() / "bad.meta.json", R"({"version":1,"id":"bad","title":"t","created_at":"c"})");
  EXPECT_EQ(h.err("rename_note", args("bad", R"(,"title":"x")")),
            "JSON error: missing field `updated_at` at line 1 column 53");
  write_text(notes() / "ro.meta.json", meta_json("ro", "u"));
  // The same blocked meta write that save_note tolerates is an error here, because the title is
  // all that a rename has to store. The old file must stay as it was.
  stdfs::create_directories(notes() / "ro.meta.tmp");
  EXPECT_TRUE(h.err("rename_note", args("ro", R"(,"title":"x")")).starts_with("IO error: "));
  EXPECT_EQ(read_text(notes() / "ro.meta.json"), meta_json("ro", "u"));

  // Only a note never saved reads as empty; text that can't be read is an error, never "".
  write_text(notes() / "latin.md", "Caf\xe9 yarn, 20 sts");
  stdfs::create_directories(notes() / "dir.md");
  EXPECT_EQ(h.ok("get_note_content", args("unknown")), json::Value(""));
  EXPECT_EQ(h.err("get_note_content", args("latin")), "IO error: the note's file is not UTF-8 text");
  EXPECT_EQ(h.err("get_note_content", args("dir")), "IO error: Is a directory (os error 21)");

  // The notes folder cannot be made when its path is a file.
  write_project_record(dir.path(), "flat");
  write_text(dir / "projects" / "flat" / "notes", "");
  EXPECT_TRUE(h.err("create_note", R"({"projectId":"flat","title":"x"})").starts_with("IO error: "));
}

TEST_F(NotesTest, RefusedIdsTouchNothing) {
  write_text(dir / "projects" / "n.md", "outside");
  struct Case {
    const char* cmd;
    std::string args;
    std::string want;
  };
  // The row with two bad ids reports "..", so the project id is checked before the note id. In the
  // JSON, a\\b stands for a name with one backslash.
  const Case cases[] = {
      {"list_notes", R"({"projectId":".."})", "Not found: .."},
      {"create_note", R"({"projectId":"a/b","title":"x"})", "Not found: a/b"},
      {"save_note", R"({"projectId":"p1","noteId":"../n","content":"x"})", "Not found: ../n"},
      {"rename_note", R"({"projectId":"p1","noteId":"","title":"x"})", "Not found: "},
      {"delete_note", R"({"projectId":"p1","noteId":"a\\b"})", "Not found: a\\b"},
      {"get_note_content", R"({"projectId":"..","noteId":"/"})", "Not found: .."},
      {"get_note_content", R"({"projectId":"p1","noteId":"."})", "Not found: ."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.err(c.cmd, c.args), c.want) << c.cmd;
  }
  EXPECT_EQ(read_text(dir / "projects" / "n.md"), "outside");
  EXPECT_TRUE(list_names(notes()).empty());
  // An exact listing shows that the refused "a/b" left no folder behind.
  EXPECT_EQ(list_names(dir / "projects"), (std::vector<std::string>{"n.md", "p1"}));

  // This harness has no workspace chosen. The ids are bad as well, so the expected message shows
  // that the workspace is checked first. One argument object serves all the commands, with fields
  // that some of them do not use.
  Harness fresh;
  for (const char* cmd :
       {"list_notes", "create_note", "save_note", "rename_note", "delete_note", "get_note_content"}) {
    EXPECT_EQ(fresh.err(cmd, R"({"projectId":"..","noteId":"..","title":"x","content":"x"})"),
              "Workspace not configured")
        << cmd;
  }
}

}  // namespace
