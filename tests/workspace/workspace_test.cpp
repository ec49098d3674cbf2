// Workspace commands driven through the command handler on temporary folders.

#include <string>
#include <vector>

#include "support/harness.h"

namespace purlwick_test {
namespace {

// Tests fix the clock here so that updated_at is predictable; kSetUpFile repeats the same text and
// has to change with it.
constexpr std::string_view kStamp = "2024-01-01T00:00:00+00:00";

// The exact bytes of a newly set up workspace.json, with no final newline. The line and column
// numbers expected in DamagedOrMissingFileFailsAndIsNotWritten are counted in this text, so a
// change here moves them.
const std::string kSetUpFile =
    "{\n"
    "  \"version\": 1,\n"
    "  \"theme\": \"latte\",\n"
    "  \"last_open_project_id\": null,\n"
    "  \"portrait_counters_bottom\": false,\n"
    "  \"custom_themes\": [],\n"
    "  \"updated_at\": \"2024-01-01T00:00:00+00:00\"\n"
    "}";

// A theme in argument form; `id` and `bg` vary, the other colours are fixed.
std::string theme_json(std::string_view id, std::string_view bg) {
  // Both arguments are pasted in unescaped. "danger" comes last, which lets
  // InvalidRecordArgumentsNeverRunTheCommand cut it out together with the comma before it.
  return std::string(R"({"id":")") + std::string(id) + R"(","label":"L )" + std::string(id) +
         R"(","colors":{"bg":")" + std::string(bg) +
         R"(","surface":"s","surface_alt":"sa","border":"b","text":"t","text_muted":"tm",)"
         R"("primary":"p","primary_fg":"pf","accent":"a","success":"ok","warning":"w",)"
         R"("danger":"d"}})";
}

// The same theme as it sits in workspace.json's custom_themes list, pretty-printed.
std::string theme_pretty(std::string_view id, std::string_view bg) {
  // Indented for its place inside the list, and without a trailing comma or newline, so the caller
  // joins entries with ",\n". The values must stay in step with theme_json.
  const std::string i(id);
  return "    {\n"
         "      \"id\": \"" + i + "\",\n"
         "      \"label\": \"L " + i + "\",\n"
         "      \"colors\": {\n"
         "        \"bg\": \"" + std::string(bg) + "\",\n"
         "        \"surface\": \"s\",\n"
         "        \"surface_alt\": \"sa\",\n"
         "        \"border\": \"b\",\n"
         "        \"text\": \"t\",\n"
         "        \"text_muted\": \"tm\",\n"
         "        \"primary\": \"p\",\n"
         "        \"primary_fg\": \"pf\",\n"
         "        \"accent\": \"a\",\n"
         "        \"success\": \"ok\",\n"
         "        \"warning\": \"w\",\n"
         "        \"danger\": \"d\"\n"
         "      }\n"
         "    }";
}

TEST(WorkspaceSetUp, EmptyFolderGetsLayoutAndEightLineFile) {
  ScopedClock clock(kStamp);
  TempDir dir;
  Harness h;
  // Having no workspace is a normal answer for this command, null rather than an error.
  EXPECT_EQ(h.call("get_workspace_path").json, "null");

  const stdfs::path root = dir / "new" / "ws";  // missing parents are created too
  h.dialogs().answer(root);
  shell::Reply r = h.call("choose_workspace");
  ASSERT_TRUE(r.ok) << r.json;
  // Compared after parsing, so the check doesn't depend on how the path is escaped in JSON.
  EXPECT_EQ(json::parse(r.json).value(), json::Value(root.string()));
  EXPECT_EQ(h.ok("get_workspace_path"), json::Value(root.string()));
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(h.dialogs().calls().size(), 1u);
  EXPECT_EQ(h.dialogs().calls()[0].kind, ScriptedDialogs::Kind::PickFolder);

  EXPECT_EQ(list_names(root), (std::vector<std::string>{"patterns", "projects", "workspace.json"}));
  EXPECT_TRUE(stdfs::is_directory(root / "projects"));
  EXPECT_TRUE(stdfs::is_directory(root / "patterns"));
  EXPECT_EQ(read_text(root / "workspace.json"), kSetUpFile);

  // version and updated_at are in the file but are not part of the settings reply.
  EXPECT_EQ(h.call("get_workspace_settings").json,
            R"({"theme":"latte","last_open_project_id":null,"portrait_counters_bottom":false,)"
            R"("custom_themes":[]})");
}

TEST(WorkspaceSetUp, ExistingWorkspaceFileIsKeptEvenWhenDamaged) {
  struct Case {
    std::string text;
    std::string settings_error;  // "" = readable
  };
  // The first row would lose "extra" and its odd updated_at in a rewrite. In the second, column 3
  // is the "n" where a quoted key had to start.
  const std::vector<Case> cases = {
      {R"({"version":7,"theme":"frappe","updated_at":"x","extra":1})", ""},
      {"{ not json", "JSON error: key must be a string at line 1 column 3"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Harness h;
    // Written before the folder is chosen, so set-up finds a file already there.
    write_text(dir / "workspace.json", c.text);
    h.dialogs().answer(dir.path());
    // Choosing doesn't depend on the file being readable; damage shows up when the settings are
    // asked for.
    ASSERT_TRUE(h.call("choose_workspace").ok);
    EXPECT_EQ(read_text(dir / "workspace.json"), c.text);
    // The folder that was missing is still added beside the kept file.
    EXPECT_TRUE(stdfs::is_directory(dir / "projects"));
    if (c.settings_error.empty()) {
      // Fields absent from the file are answered with their defaults: null, false and an empty
      // list.
      EXPECT_EQ(h.call("get_workspace_settings").json,
                R"({"theme":"frappe","last_open_project_id":null,)"
                R"("portrait_counters_bottom":false,"custom_themes":[]})");
    } else {
      EXPECT_EQ(h.err("get_workspace_settings"), c.settings_error);
    }
  }
}

TEST(WorkspaceSetUp, FailuresKeepThePreviousWorkspace) {
  ScopedClock clock(kStamp);
  TempDir first;
  TempDir bad;
  Harness h;
  h.choose_workspace(first.path());

  // Dismissed dialog.
  h.dialogs().dismiss();
  // Dismissing is reported as an error, but the workspace chosen before stays in use.
  EXPECT_EQ(h.err("choose_workspace"), "Not found: No folder selected");
  EXPECT_EQ(h.ok("get_workspace_path"), json::Value(first.path().string()));

  // A plain file where the projects folder belongs: nothing else is created.
  write_text(bad / "projects", "not a folder");
  h.dialogs().answer(bad.path());
  // Error 17 is EEXIST on Linux: a folder can't be made where a file of that name exists.
  EXPECT_EQ(h.err("choose_workspace"), "IO error: File exists (os error 17)");
  EXPECT_EQ(list_names(bad.path()), std::vector<std::string>{"projects"});
  EXPECT_EQ(h.ok("get_workspace_path"), json::Value(first.path().string()));
  // Asks for the settings as well as the path, to show that commands still work on the first
  // folder.
  EXPECT_EQ(*h.ok("get_workspace_settings").find("theme"), json::Value("latte"));
}

TEST(WorkspaceSetUp, FreshRunDismissedDialogStaysWithoutWorkspace) {
  Harness h;
  h.dialogs().dismiss();
  EXPECT_EQ(h.err("choose_workspace"), "Not found: No folder selected");
  EXPECT_EQ(h.call("get_workspace_path").json, "null");
}

TEST(WorkspaceSetUp, ChoosingTheSameFolderAgainReplacesTheBackendOnly) {
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  const std::string before = read_text(dir / "workspace.json");
  // Holding this reference keeps the first backend alive, so a new one can't reuse its address and
  // the inequality below means something.
  std::shared_ptr<purlwick_lib::fs::FsBackend> first_backend;
  {
    // The block releases the mutex before the next choose_workspace; keeping it would block a
    // command that needs the state.
    std::lock_guard lock(h.state().mutex);
    first_backend = h.state().state.backend;
  }
  h.choose_workspace(dir.path());
  std::lock_guard lock(h.state().mutex);
  EXPECT_EQ(h.state().state.workspace, dir.path());
  EXPECT_NE(h.state().state.backend, first_backend);
  // No clock is fixed in this test, so writing the file anew would show as a later updated_at.
  EXPECT_EQ(read_text(dir / "workspace.json"), before);
}

TEST(WorkspaceSetUp, NonUtf8FolderNameAnswersReplacementCharacters) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // EF BF BD is U+FFFD in UTF-8, and one stands for each longest run that could have begun a valid
  // character. ED can't be followed by A0, so the surrogate row gives three, while the last row is
  // valid and passes unchanged. The literals are split because a following "b" would be read as
  // another hex digit of the escape.
  const std::vector<Case> cases = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xF0\x9F\x98" "x", "\xEF\xBF\xBD" "x"},  // truncated 4-byte sequence: one U+FFFD
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},   // never-valid lead byte, then a lone tail
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate encodings
      {"gr\xC3\xBCn", "gr\xC3\xBCn"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Harness h;
    const stdfs::path root = dir / c.name;
    h.dialogs().answer(root);
    shell::Reply r = h.call("choose_workspace");
    ASSERT_TRUE(r.ok) << r.json;
    // The replacement happens in the answer alone; the dialog was given the raw name.
    const std::string expected = (dir.path() / c.shown).string();
    EXPECT_EQ(json::parse(r.json).value(), json::Value(expected));
    EXPECT_EQ(h.ok("get_workspace_path"), json::Value(expected));
    // The files live under the folder's own bytes.
    EXPECT_TRUE(stdfs::exists(root / "workspace.json"));
    EXPECT_TRUE(h.call("get_workspace_settings").ok);
  }
}

TEST(WorkspaceCommands, WithoutWorkspaceEverySettingsCommandRefuses) {
  Harness h;
  // The arguments are well formed, so the refusal comes from the missing workspace and not from
  // parsing.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"get_workspace_settings", "{}"},
      {"update_workspace_settings", R"({"settings":{"theme":"mocha"}})"},
      {"save_custom_themes", R"({"customThemes":[]})"},
  };
  for (const auto& [cmd, args] : calls) {
    EXPECT_EQ(h.err(cmd, args), "Workspace not configured") << cmd;
  }
}

TEST(WorkspaceCommands, SettingsAndThemesChangeOnlyTheirOwnFields) {
  ScopedClock clock(kStamp);
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());

  clock.set("2024-02-03T04:05:06.5+00:00");
  // Two themes share the id "t1" on purpose: duplicates are stored as given and in order.
  ASSERT_EQ(h.call("save_custom_themes",
                   "{\"customThemes\":[" + theme_json("t1", "#fff") + "," +
                       theme_json("t1", "#000") + "]}")
                .json,
            "null");
  // Settings carrying other themes and no last_open_project_id: themes stay, id becomes null.
  clock.set("2024-02-03T04:05:07+00:00");
  ASSERT_EQ(h.call("update_workspace_settings",
                   R"({"settings":{"theme":"t1","portrait_counters_bottom":true,"custom_themes":[)" +
                       theme_json("other", "#123") + "]}}")
                .json,
            "null");

  // The second clock value is the one in the file, because the settings update wrote last. Both
  // "t1" themes are still there, and "other" from the settings argument is not.
  EXPECT_EQ(read_text(dir / "workspace.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"theme\": \"t1\",\n"
            "  \"last_open_project_id\": null,\n"
            "  \"portrait_counters_bottom\": true,\n"
            "  \"custom_themes\": [\n" +
                theme_pretty("t1", "#fff") + ",\n" + theme_pretty("t1", "#000") +
                "\n"
                "  ],\n"
            "  \"updated_at\": \"2024-02-03T04:05:07+00:00\"\n"
            "}");

  // Emptying the themes leaves `theme` naming a theme that no longer exists.
  ASSERT_TRUE(h.call("update_workspace_settings",
                     R"({"settings":{"theme":"t1","last_open_project_id":"p-1"}})")
                  .ok);
  // Saving themes doesn't touch the settings fields, so "t1" and "p-1" survive.
  ASSERT_TRUE(h.call("save_custom_themes", R"({"customThemes":[]})").ok);
  // portrait_counters_bottom was true before the last update, which left it out. It is false now,
  // because an update replaces the settings as a whole and absent fields take their defaults
  // instead of their stored values.
  EXPECT_EQ(h.call("get_workspace_settings").json,
            R"({"theme":"t1","last_open_project_id":"p-1","portrait_counters_bottom":false,)"
            R"("custom_themes":[]})");
}

TEST(WorkspaceCommands, RewriteKeepsVersionAndDropsUnknownKeys) {
  ScopedClock clock(kStamp);
  TempDir dir;
  Harness h;
  // Unknown keys sit at three depths: "zzz" at the top, "extra" in a theme and "shade" among its
  // colours. The known keys are out of order as well.
  write_text(dir / "workspace.json",
             R"({"zzz":[1,{"a":2}],"version":7,"theme":"x","updated_at":"old",)"
             R"("custom_themes":[{"id":"c","label":"C","extra":true,"colors":)"
             R"({"bg":"1","surface":"2","surface_alt":"3","border":"4","text":"5",)"
             R"("text_muted":"6","primary":"7","primary_fg":"8","accent":"9","success":"10",)"
             R"("warning":"11","danger":"12","shade":"13"}}]})");
  h.choose_workspace(dir.path());
  // Reading already leaves the unknown keys out, though the file still has them at this point.
  EXPECT_EQ(h.call("get_workspace_settings").json,
            R"({"theme":"x","last_open_project_id":null,"portrait_counters_bottom":false,)"
            R"("custom_themes":[{"id":"c","label":"C","colors":{"bg":"1","surface":"2",)"
            R"("surface_alt":"3","border":"4","text":"5","text_muted":"6","primary":"7",)"
            R"("primary_fg":"8","accent":"9","success":"10","warning":"11","danger":"12"}}]})");
  ASSERT_TRUE(h.call("update_workspace_settings", R"({"settings":{"theme":"y"}})").ok);
  const std::string text = read_text(dir / "workspace.json");
  // rfind with position 0 can match at the very start alone, so this is a prefix test: version 7
  // is kept and now comes first.
  EXPECT_EQ(text.rfind("{\n  \"version\": 7,\n  \"theme\": \"y\",", 0), 0u) << text;
  for (const char* gone : {"zzz", "extra", "shade"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  }
  // The newline straight after the value, with no comma, shows that "danger" is the last colour
  // now that "shade" is gone.
  EXPECT_NE(text.find("\"danger\": \"12\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"updated_at\": \"2024-01-01T00:00:00+00:00\""), std::string::npos);
}

TEST(WorkspaceCommands, DamagedOrMissingFileFailsAndIsNotWritten) {
  ScopedClock clock(kStamp);
  // Erases from `needle` to the end of its line, newline included. The needle starts with the
  // line's indent, so nothing is left of that line, and it has to occur in the text.
  auto without_line = [](std::string_view needle) {
    std::string s = kSetUpFile;
    auto at = s.find(needle);
    s.erase(at, s.find('\n', at) + 1 - at);
    return s;
  };
  // Changes the first match. A `from` that doesn't occur makes replace throw, so a stale table row
  // can't pass unnoticed.
  auto replaced = [](std::string_view from, std::string_view to) {
    std::string s = kSetUpFile;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {without_line("  \"theme\""), "JSON error: missing field `theme` at line 7 column 1"},
      {replaced("\"latte\"", "5"),
       "JSON error: invalid type: integer `5`, expected a string at line 3 column 12"},
      {replaced("\"version\": 1", "\"version\": -1"),
       "JSON error: invalid value: integer `-1`, expected u32 at line 2 column 15"},
      {replaced("\"custom_themes\": []", "\"custom_themes\": null"),
       "JSON error: invalid type: null, expected a sequence at line 6 column 23"},
      {replaced("\"portrait_counters_bottom\": false", "\"portrait_counters_bottom\": null"),
       "JSON error: invalid type: null, expected a boolean at line 5 column 34"},
      {replaced("\"custom_themes\": []", "\"custom_themes\": [{\"id\":\"a\",\"label\":\"b\"}]"),
       "JSON error: missing field `colors` at line 6 column 42"},
      {replaced("\"theme\"", "\"version\""),
       "JSON error: duplicate field `version` at line 3 column 11"},
      {"", "JSON error: EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" + kSetUpFile, "JSON error: expected value at line 1 column 1"},
      {kSetUpFile + "\n{}", "JSON error: trailing characters at line 9 column 1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Harness h;
    write_text(dir / "workspace.json", c.text);
    h.choose_workspace(dir.path());
    // The two writing commands give the same error as the reading one: they have to read the
    // record before they can change it, so nothing is written.
    EXPECT_EQ(h.err("get_workspace_settings"), c.error);
    EXPECT_EQ(h.err("update_workspace_settings", R"({"settings":{"theme":"a"}})"), c.error);
    EXPECT_EQ(h.err("save_custom_themes", R"({"customThemes":[]})"), c.error);
    EXPECT_EQ(read_text(dir / "workspace.json"), c.text);
    // The folders are set up despite the damage, and no temporary file remains.
    EXPECT_EQ(list_names(dir.path()),
              (std::vector<std::string>{"patterns", "projects", "workspace.json"}));
  }

  // Deleted while open: the read error, until the folder is chosen again.
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  stdfs::remove(dir / "workspace.json");
  const std::string missing = "IO error: No such file or directory (os error 2)";
  // A missing file is an error and not a set of defaults; saving doesn't create it again either.
  EXPECT_EQ(h.err("get_workspace_settings"), missing);
  EXPECT_EQ(h.err("save_custom_themes", R"({"customThemes":[]})"), missing);
  EXPECT_FALSE(stdfs::exists(dir / "workspace.json"));
  h.choose_workspace(dir.path());
  // Setting up again writes the defaults, and the clock is still fixed at kStamp, so the bytes
  // match exactly.
  EXPECT_EQ(read_text(dir / "workspace.json"), kSetUpFile);
}

TEST(WorkspaceCommands, FailedWriteLeavesTheFile) {
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  const std::string before = read_text(dir / "workspace.json");
  // A folder in the temporary's place makes the write fail whoever runs the test.
  write_text(dir / "workspace.tmp" / "x", "");
  EXPECT_EQ(h.err("save_custom_themes", R"({"customThemes":[]})"),
            "IO error: Is a directory (os error 21)");
  EXPECT_EQ(h.err("update_workspace_settings", R"({"settings":{"theme":"a"}})"),
            "IO error: Is a directory (os error 21)");
  // The failure happens at the temporary, before workspace.json would be replaced, so the old
  // content is intact.
  EXPECT_EQ(read_text(dir / "workspace.json"), before);
}

TEST(WorkspaceCommands, InvalidRecordArgumentsNeverRunTheCommand) {
  TempDir dir;
  Harness h;
  h.choose_workspace(dir.path());
  const std::string before = read_text(dir / "workspace.json");
  std::string without_danger = theme_json("a", "b");
  // Begins with the comma, so what remains after the cut is valid JSON that lacks one colour.
  const std::string danger = R"(,"danger":"d")";
  without_danger.erase(without_danger.find(danger), danger.size());
  // Themes inside the settings are checked although an update doesn't store them, as the second
  // entry shows. In the third, an explicit null is refused where leaving the key out would be
  // accepted.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"update_workspace_settings", R"({"settings":{"last_open_project_id":"x"}})"},
      {"update_workspace_settings", R"({"settings":{"theme":"a","custom_themes":[{"id":"x"}]}})"},
      {"update_workspace_settings", R"({"settings":{"theme":"a","portrait_counters_bottom":null}})"},
      {"save_custom_themes", "{\"customThemes\":[" + without_danger + "]}"},
      {"save_custom_themes", R"({})"},
  };
  // Matched to `calls` by index, so both lists need the same order and length.
  const std::vector<std::string> reasons = {
      "missing field `theme`", "missing field `label`", "invalid type: null, expected a boolean",
      "missing field `danger`", "missing required key customThemes"};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string e = h.err(calls[i].first, calls[i].second);
    // Searched for as a part of the text, since the message may carry more around the reason.
    EXPECT_NE(e.find(reasons[i]), std::string::npos) << e;
  }
  EXPECT_EQ(read_text(dir / "workspace.json"), before);
}

}  // namespace
}  // namespace purlwick_test
