// Project commands driven through the command handler on temporary workspaces.

#include <glib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/projects.h"
#include "support/harness.h"

namespace purlwick_test {
namespace {

namespace projects = purlwick_lib::commands::projects;

// The same time is written out in pretty_project and in the expected counters.json, so these have
// to change together.
constexpr std::string_view kStamp = "2024-01-01T00:00:00+00:00";

// A valid project.json in compact form; `with` replaces one key's (simple) value.
struct ProjectText {
  std::string text =
      R"({"version":1,"id":"p1","title":"T","status":"active","yarn":[],"needles":[],)"
      R"("tags":[],"pattern_ids":[],"timer_enabled":false,"last_open_pattern_id":null,)"
      R"("last_open_page":null,"last_open_zoom":null,"last_open_scroll_x":null,)"
      R"("last_open_scroll_y":null,"created_at":"c","updated_at":"u"})";

  // The value is pasted in as raw JSON, so a string needs its own quotes. That also allows damage
  // on purpose: the value "T","title":"U" for title makes a duplicate key.
  ProjectText& with(std::string_view key, std::string_view value) {
    const std::string k = "\"" + std::string(key) + "\":";
    auto at = text.find(k);
    if (at == std::string::npos) {
      text.insert(text.size() - 1, "," + k + std::string(value));  // a new key at the end
      return *this;
    }
    at += k.size();
    // The old value ends at the next comma or brace. For a list the search starts at its closing
    // bracket, so commas between elements do not cut it short. An old value that is an object, or
    // a string with a comma in it, would be cut too early, so such a value must not be replaced
    // again.
    auto end = text.find_first_of(",}", text[at] == '[' ? text.find(']', at) : at);
    text.replace(at, end - at, value);
    return *this;
  }
  // Removes the key with the comma before it, so the key must be present and must not be the first
  // one, "version". The search for the end starts one past that comma; for the last key it stops
  // at the closing brace, which stays.
  ProjectText& without(std::string_view key) {
    const std::string k = ",\"" + std::string(key) + "\":";
    auto at = text.find(k);
    auto end = text.find_first_of(",}", text[at + k.size()] == '[' ? text.find(']', at) : at + 1);
    text.erase(at, end - at);
    return *this;
  }
};

// id and updated_at are plain text that gets quoted here, while tags is raw JSON.
ProjectText project(std::string_view id, std::string_view updated_at = "u",
                    std::string_view tags = "[]") {
  ProjectText p;
  p.with("id", "\"" + std::string(id) + "\"")
      .with("updated_at", "\"" + std::string(updated_at) + "\"")
      .with("tags", tags);
  return p;
}

// Every path under `root` with the file's bytes (folders and links marked), to show that a
// command touched nothing.
std::map<std::string, std::string> snapshot(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not descend into linked folders by default, so what lies behind a link stays
  // out of the map.
  for (auto it = stdfs::recursive_directory_iterator(root);
       it != stdfs::recursive_directory_iterator(); ++it) {
    const auto rel = stdfs::relative(it->path(), root).string();
    // Has to be asked before is_directory, which follows links and would record a link to a folder
    // as "dir".
    if (it->is_symlink()) {
      out[rel] = "link:" + stdfs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "dir";
    } else {
      out[rel] = read_text(it->path());
    }
  }
  return out;
}

// A chosen workspace with a fixed clock.
struct Workspace {
  ScopedClock clock{kStamp};
  TempDir dir;
  // Declared last, so the harness is destroyed before the folder and the clock that it works with.
  Harness h;
  Workspace() { h.choose_workspace(dir.path()); }
  stdfs::path projects() const { return dir / "projects"; }
  // Writes the file directly instead of through a command, so a record can be damaged, and its
  // folder name can differ from the id inside.
  void put(std::string_view folder, const std::string& text) {
    write_text(projects() / folder / "project.json", text);
  }
  // Gives the new project's id, or an empty string when the reply has no text id. The title goes
  // into the JSON unescaped, so it must hold no quotes or backslashes.
  std::string create(std::string_view title) {
    json::Value v = h.ok("create_project", R"({"title":")" + std::string(title) + "\"}");
    const json::Value* id = v.find("id");
    return id && id->as_string() ? *id->as_string() : std::string();
  }
};

// The exact bytes expected on disk for a new project under the fixed clock: two spaces per level,
// empty lists on one line and no newline at the end. id and title are not escaped here.
std::string pretty_project(std::string_view id, std::string_view title) {
  return "{\n"
         "  \"version\": 1,\n"
         "  \"id\": \"" + std::string(id) + "\",\n"
         "  \"title\": \"" + std::string(title) + "\",\n"
         "  \"status\": \"active\",\n"
         "  \"yarn\": [],\n"
         "  \"needles\": [],\n"
         "  \"tags\": [],\n"
         "  \"pattern_ids\": [],\n"
         "  \"timer_enabled\": false,\n"
         "  \"last_open_pattern_id\": null,\n"
         "  \"last_open_page\": null,\n"
         "  \"last_open_zoom\": null,\n"
         "  \"last_open_scroll_x\": null,\n"
         "  \"last_open_scroll_y\": null,\n"
         "  \"created_at\": \"2024-01-01T00:00:00+00:00\",\n"
         "  \"updated_at\": \"2024-01-01T00:00:00+00:00\"\n"
         "}";
}

TEST(ProjectSlug, Table) {
  struct Case {
    std::string title;
    std::string slug;
  };
  // A run of characters other than ASCII letters and digits becomes one hyphen, with none at
  // either end, and "project" stands in when nothing is left. The cut to 40 comes after the
  // trimming: 39 letters and " bc" make 42 characters, and the first 40 end in the hyphen. Some
  // literals are split because a hex escape would swallow a following letter such as the 'e' of
  // "elvin" or the 'b' after \xFE. The one with a zero byte needs its length given.
  const std::vector<Case> cases = {
      {"Sock #2 (Winter)", "sock-2-winter"},
      {"\xC3\x84rmel", "rmel"},                        // Ärmel: non-ASCII letters go
      {"\xC3\x84\xC3\xB6 \xC3\xBC!", "project"},       // nothing left
      {"", "project"},
      {"  --  ", "project"},
      {"\xE2\x84\xAA" "elvin", "kelvin"},              // Kelvin sign lowers to k
      {"\xC4\xB0stanbul", "i-stanbul"},                // I with dot: i + combining dot
      {"\xC4\xB0\xC4\xB0", "i-i"},
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "project"},         // fullwidth letters are not ASCII
      {"A\tB\nC", "a-b-c"},
      {std::string("a\0b", 3), "a-b"},
      {"a\xFF\xFE" "b", "a-b"},                         // stray bytes are separators too
      {"--Lace--Shawl--", "lace-shawl"},
      {"MIX3d Case 42", "mix3d-case-42"},
      {std::string(45, 'A'), std::string(40, 'a')},
      {std::string(39, 'a') + " bc", std::string(39, 'a') + "-"},  // cut may end in a hyphen
  };
  for (const auto& c : cases) {
    EXPECT_EQ(projects::slugify(c.title), c.slug) << c.title;
  }
}

// The slug relies on two facts of Unicode's lower-case mapping: outside ASCII only the Kelvin
// sign and U+0130 lower to an ASCII letter or digit. Checked against GLib's own tables.
TEST(ProjectSlug, OnlyTwoNonAsciiCharactersLowerToAscii) {
  std::vector<gunichar> to_ascii;
  for (gunichar c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters, so they are left out.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // This is the one-to-one mapping, which gives a plain 'i' for U+0130. The combining dot that
    // the table above turns into a hyphen comes only with the full mapping.
    gunichar l = g_unichar_tolower(c);
    if (l < 0x80 && g_ascii_isalnum(static_cast<gchar>(l))) to_ascii.push_back(c);
  }
  // Should GLib's tables gain another such character, this fails and slugify has to learn about
  // it.
  EXPECT_EQ(to_ascii, (std::vector<gunichar>{0x130, 0x212A}));
}

TEST(CreateProject, MakesFolderRecordsAndId) {
  Workspace w;
  // The raw string needs the delimiter x because the title ends in a parenthesis followed by a
  // quote, which would close a plain one.
  shell::Reply r = w.h.call("create_project", R"x({"title":"Sock #2 (Winter)"})x");
  ASSERT_TRUE(r.ok) << r.json;
  const std::string id = *json::parse(r.json)->find("id")->as_string();
  // The id is 8 hex digits, a hyphen and the slug, here 8 + 14 = 22 characters. The next check
  // finds the first character outside lower-case hex at index 8, which proves that the eight
  // before it are digits of that kind.
  ASSERT_EQ(id.size(), 8u + std::string("-sock-2-winter").size()) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 8u) << id;
  EXPECT_EQ(id.substr(8), "-sock-2-winter");
  // Compared as parsed values because the reply is compact while the expected text is indented.
  EXPECT_EQ(json::parse(r.json).value(), json::parse(pretty_project(id, "Sock #2 (Winter)")).value());
  // The reply keeps the file's key order.
  EXPECT_EQ(r.json.rfind(R"({"version":1,"id":")" + id + R"x(","title":"Sock #2 (Winter)","status")x", 0),
            0u);

  const stdfs::path folder = w.projects() / id;
  EXPECT_EQ(list_names(folder),
            (std::vector<std::string>{"annotations", "counters.json", "notes", "project.json"}));
  EXPECT_TRUE(list_names(folder / "notes").empty());
  EXPECT_TRUE(list_names(folder / "annotations").empty());
  EXPECT_EQ(read_text(folder / "project.json"), pretty_project(id, "Sock #2 (Winter)"));
  // The counters start with a main counter at row 0 without a target, stamped with the same clock
  // as the project.
  EXPECT_EQ(read_text(folder / "counters.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"main\": {\n"
            "    \"id\": \"ctr-main\",\n"
            "    \"label\": \"Main Row\",\n"
            "    \"current_row\": 0,\n"
            "    \"target_rows\": null\n"
            "  },\n"
            "  \"subcounters\": [],\n"
            "  \"updated_at\": \"2024-01-01T00:00:00+00:00\"\n"
            "}");
}

TEST(CreateProject, TitlesAreStoredAsTyped) {
  Workspace w;
  struct Case {
    std::string title_json;  // as sent
    std::string title;       // as stored
    std::size_t id_length;
  };
  // The length is 8 digits, a hyphen and the slug: an empty title falls back to "project" (7), the
  // second gives "big-cardigan" (12), and 60 letters are cut to 40, which makes 49. The title
  // itself is neither trimmed nor cut.
  const std::vector<Case> cases = {
      {"", "", 8 + 1 + 7},
      {"  Big Cardigan ", "  Big Cardigan ", 8 + 1 + 12},
      {std::string(60, 'X'), std::string(60, 'X'), 49},
  };
  for (const auto& c : cases) {
    json::Value v = w.h.ok("create_project", R"({"title":")" + c.title_json + "\"}");
    EXPECT_EQ(*v.find("title"), json::Value(c.title));
    const std::string id = *v.find("id")->as_string();
    EXPECT_EQ(id.size(), c.id_length) << id;
    // Reads the title back from disk, so that it is not only the reply of create_project that is
    // right.
    EXPECT_EQ(*w.h.ok("get_project", R"({"projectId":")" + id + "\"}").find("title"),
              json::Value(c.title));
  }
}

TEST(CreateProject, NeverReusesAnExistingFolder) {
  Workspace w;
  // The first two prefixes both lead to the folder that already exists, so creation has to ask a
  // third time. at() throws if it asks for a fourth.
  std::vector<std::string> prefixes = {"aaaaaaaa", "aaaaaaaa", "bbbbbbbb"};
  std::size_t next = 0;
  projects::projects_testing::set_prefix_source([&] { return prefixes.at(next++); });
  w.put("aaaaaaaa-hat", project("aaaaaaaa-hat").text);
  write_text(w.projects() / "aaaaaaaa-hat" / "counters.json", "mine");
  const auto before = snapshot(w.projects() / "aaaaaaaa-hat");

  EXPECT_EQ(w.create("Hat"), "bbbbbbbb-hat");
  // The source refers to locals of this test, so it is removed before they go out of scope.
  projects::projects_testing::set_prefix_source({});
  EXPECT_EQ(next, 3u);
  // Neither the record nor the "mine" counters of the older project may be touched by the two
  // collisions.
  EXPECT_EQ(snapshot(w.projects() / "aaaaaaaa-hat"), before);
  EXPECT_TRUE(stdfs::exists(w.projects() / "bbbbbbbb-hat" / "counters.json"));
}

TEST(CreateProject, FolderFailureIsAnIoError) {
  Workspace w;
  // remove deletes a folder only when it is empty, so this has to run before any project is
  // created. The file put in its place makes creating a folder below it fail.
  stdfs::remove(w.projects());
  write_text(w.projects(), "a file");
  EXPECT_EQ(w.h.err("create_project", R"({"title":"x"})"), "IO error: Not a directory (os error 20)");
}

TEST(ProjectCommands, WithoutWorkspaceEveryCommandRefuses) {
  Harness h;
  // The arguments are complete and well formed, so the lack of a workspace is the only ground for
  // refusal.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"create_project", R"({"title":"x"})"},
      {"list_projects", "{}"},
      {"get_project", R"({"projectId":"p1"})"},
      {"update_project", "{\"project\":" + project("p1").text + "}"},
      {"delete_project", R"({"projectId":"p1"})"},
      {"touch_project", R"({"projectId":"p1"})"},
      {"list_all_tags", "{}"},
      {"save_pattern_position", R"({"projectId":"p1","page":1})"},
  };
  for (const auto& [cmd, args] : calls) {
    EXPECT_EQ(h.err(cmd, args), "Workspace not configured") << cmd;
  }
  // Even a refused id is answered with the workspace error first.
  EXPECT_EQ(h.err("get_project", R"({"projectId":".."})"), "Workspace not configured");
}

TEST(ProjectCommands, RefusedIdsTouchNothing) {
  Workspace w;
  w.create("Keep");
  // A readable record at the very place that "../outside" leads to from the projects folder. A
  // command that followed the id would succeed, and show up, instead of failing for want of a
  // file.
  write_text(w.dir / "outside" / "project.json", project("x").text);
  const auto before = snapshot(w.dir.path());

  struct Id {
    std::string json;  // as sent
    std::string text;  // as received
  };
  // The backslashes pass through two readers: a\\\\b in C++ is a\\b in JSON and a\b as received.
  // The last id holds a zero byte, so its text needs an explicit length, and the error message
  // must not stop at that byte.
  const std::vector<Id> ids = {
      {"", ""},        {".", "."},      {"..", ".."},
      {"a/b", "a/b"},  {"../outside", "../outside"},
      {"a\\\\b", "a\\b"}, {"a\\u0000b", std::string("a\0b", 3)},
  };
  for (const auto& id : ids) {
    const std::string arg = R"({"projectId":")" + id.json + "\"";
    const std::string expected = "Not found: " + id.text;
    for (const char* cmd : {"get_project", "delete_project", "touch_project"}) {
      EXPECT_EQ(w.h.err(cmd, arg + "}"), expected) << cmd << " " << id.json;
    }
    EXPECT_EQ(w.h.err("save_pattern_position", arg + R"(,"page":3})"), expected) << id.json;
    // Here the id arrives inside the record and not as projectId, and it has to be refused in the
    // same way.
    EXPECT_EQ(w.h.err("update_project",
                      "{\"project\":" + project("").with("id", "\"" + id.json + "\"").text + "}"),
              expected)
        << id.json;
  }
  // Covers the whole workspace, so the outside record and the kept project are both held to their
  // earlier bytes.
  EXPECT_EQ(snapshot(w.dir.path()), before);
}

TEST(GetProject, MissingAndDamagedRecords) {
  Workspace w;
  EXPECT_EQ(w.h.err("get_project", R"({"projectId":"nope"})"), "Not found: nope");
  // A folder whose project.json is not text is as good as missing.
  write_text(w.projects() / "bin" / "project.json", "\xFF\xFE");
  EXPECT_EQ(w.h.err("get_project", R"({"projectId":"bin"})"), "Not found: bin");

  struct Case {
    std::string text;
    std::string after;  // the error's position is just past the first occurrence of this
    std::string message;
  };
  // Texts that occur more than once, such as null or 1.0, are given with their key, because only
  // the first occurrence counts. A wrong type is reported just past the value, a duplicate right
  // after the second key, and a missing field only past the closing brace, when no more keys can
  // come.
  const std::vector<Case> cases = {
      {project("p").with("status", R"("Active")").text, R"("Active")",
       "unknown variant `Active`, expected one of `active`, `hibernating`, `complete`"},
      {project("p").with("status", R"({"complete":1})").text, R"({"complete":1)",
       "invalid type: integer `1`, expected unit"},
      // A second key is seen at its first byte, as an empty object is at its brace.
      {project("p").with("status", R"({"active": null, "complete": null})").text,
       R"({"active": null,)", "expected value"},
      {project("p").with("status", "{}").text, R"("status":{})", "expected value"},
      {project("p").with("yarn", "null").text, R"("yarn":null)",
       "invalid type: null, expected string or array of strings"},
      {project("p").with("needles", R"(["a",2])").text, R"(["a",2)",
       "invalid type: integer `2`, expected a string"},
      {project("p").with("tags", R"("lace")").text, R"("tags":"lace")",
       "invalid type: string \"lace\", expected a sequence"},
      {project("p").with("version", "-1").text, R"("version":-1)",
       "invalid value: integer `-1`, expected u32"},
      {project("p").with("last_open_page", "1.0").text, R"("last_open_page":1.0)",
       "invalid type: floating point `1.0`, expected u32"},
      {project("p").with("timer_enabled", "0").text, R"("timer_enabled":0)",
       "invalid type: integer `0`, expected a boolean"},
      {project("p").without("updated_at").text, R"("c"})", "missing field `updated_at`"},
      {project("p").with("title", R"("T","title":"U")").text, R"("title":"T","title")",
       "duplicate field `title`"},
  };
  for (const auto& c : cases) {
    w.put("p", c.text);
    // The record is one line, so the column is the offset of the text plus its length. For
    // "Active" the value starts at offset 43 and has 8 characters with its quotes, which gives
    // column 51.
    const auto at = c.text.find(c.after);
    ASSERT_NE(at, std::string::npos) << c.text;
    EXPECT_EQ(w.h.err("get_project", R"({"projectId":"p"})"),
              "JSON error: " + c.message + " at line 1 column " +
                  std::to_string(at + c.after.size()))
        << c.text;
  }
  // An empty file is a damaged record and not a missing one, and with nothing read the column is
  // 0.
  w.put("p", "");
  EXPECT_EQ(w.h.err("get_project", R"({"projectId":"p"})"),
            "JSON error: EOF while parsing a value at line 1 column 0");
}

TEST(GetProject, YarnAndNeedlesAcceptTextOrList) {
  Workspace w;
  struct Case {
    std::string stored;
    std::string read;
  };
  // Empty text means no entries, and other text becomes a single entry, neither split at commas
  // nor trimmed. A list is taken as it is, so an empty string inside it stays.
  const std::vector<Case> cases = {
      {R"("")", "[]"},
      {R"("Alpaca, Silk")", R"(["Alpaca, Silk"])"},
      {R"(" ")", R"([" "])"},
      {R"(["Merino",""])", R"(["Merino",""])"},
  };
  for (const auto& c : cases) {
    w.put("p", project("p").with("yarn", c.stored).with("needles", c.stored).text);
    json::Value v = w.h.ok("get_project", R"({"projectId":"p"})");
    EXPECT_EQ(*v.find("yarn"), json::parse(c.read).value()) << c.stored;
    EXPECT_EQ(*v.find("needles"), json::parse(c.read).value()) << c.stored;
    // After the next write both are arrays.
    ASSERT_TRUE(w.h.call("touch_project", R"({"projectId":"p"})").ok);
    // Read straight from the file, because get_project would turn text into a list by itself and
    // hide what was written.
    json::Value stored = json::parse(read_text(w.projects() / "p" / "project.json")).value();
    EXPECT_EQ(*stored.find("yarn"), json::parse(c.read).value()) << c.stored;
  }
}

TEST(UpdateProject, KeepsStoredViewStateAndWritesTheRest) {
  Workspace w;
  const std::string id = w.create("Vest");
  // Gives the stored record a view state that differs from the one sent below, so that the result
  // shows which side won.
  ASSERT_TRUE(w.h.call("save_pattern_position",
                       R"({"projectId":")" + id +
                           R"(","patternId":"pat","page":4,"zoom":1.5,"scrollX":0.25,"scrollY":0.5})")
                  .ok);
  // Moves the clock off the creation time, so the written updated_at can be neither the stored one
  // nor the "ignored" that is sent.
  w.clock.set("2024-03-04T05:06:07.123+00:00");
  ProjectText sent = project(id, "ignored", R"(["b","a"])");
  // The pattern "other", page 99 and the null zoom and scroll values must lose to the stored ones.
  // created_at is taken from the argument, yarn given as text is written as a list, and extra_key
  // is dropped because it is no field of the record.
  sent.with("title", R"("Vest 2")")
      .with("status", R"("complete")")
      .with("timer_enabled", "true")
      .with("created_at", R"("2020-01-01")")
      .with("yarn", R"("Wool")")
      .with("last_open_pattern_id", R"("other")")
      .with("last_open_page", "99")
      .with("extra_key", "[1,2]");
  EXPECT_EQ(w.h.call("update_project", "{\"project\":" + sent.text + "}").json, "null");
  EXPECT_EQ(read_text(w.projects() / id / "project.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"id\": \"" + id + "\",\n"
            "  \"title\": \"Vest 2\",\n"
            "  \"status\": \"complete\",\n"
            "  \"yarn\": [\n"
            "    \"Wool\"\n"
            "  ],\n"
            "  \"needles\": [],\n"
            "  \"tags\": [\n"
            "    \"b\",\n"
            "    \"a\"\n"
            "  ],\n"
            "  \"pattern_ids\": [],\n"
            "  \"timer_enabled\": true,\n"
            "  \"last_open_pattern_id\": \"pat\",\n"
            "  \"last_open_page\": 4,\n"
            "  \"last_open_zoom\": 1.5,\n"
            "  \"last_open_scroll_x\": 0.25,\n"
            "  \"last_open_scroll_y\": 0.5,\n"
            "  \"created_at\": \"2020-01-01\",\n"
            "  \"updated_at\": \"2024-03-04T05:06:07.123+00:00\"\n"
            "}");
}

TEST(UpdateProject, WithoutReadableStoredRecordWritesTheArgument) {
  Workspace w;
  // With no readable record there is no view state to keep, so page 7 and zoom 2 must come from
  // the argument.
  const ProjectText sent = project("p").with("last_open_page", "7").with("last_open_zoom", "2");
  json::Value expected = json::parse(sent.text).value();
  std::get<json::Object>(expected.storage())["updated_at"] = json::Value(std::string(kStamp));
  // Zoom is a floating-point field, so the 2 that was sent is written as 2.0.
  std::get<json::Object>(expected.storage())["last_open_zoom"] = json::Value(2.0);

  // Even an empty or broken project.json counts as an existing project, unlike the folder without
  // that file further down.
  for (const std::string stored : {"", "{broken"}) {
    w.put("p", stored);
    ASSERT_EQ(w.h.call("update_project", "{\"project\":" + sent.text + "}").json, "null");
    EXPECT_EQ(json::parse(read_text(w.projects() / "p" / "project.json")).value(), expected);
  }
  // The array form is accepted as well.
  const std::string as_array = R"([1,"p","T","hibernating","",[],[],[],false,null,null,null,null,null,"c","u"])";
  // The array lists the 16 values in the order of the record's fields. The empty text in the fifth
  // place is yarn in its text form.
  ASSERT_EQ(w.h.call("update_project", "{\"project\":" + as_array + "}").json, "null");
  EXPECT_EQ(*w.h.ok("get_project", R"({"projectId":"p"})").find("status"),
            json::Value("hibernating"));

  // A project that is gone, with or without a folder left behind, does not come back.
  EXPECT_EQ(w.h.err("update_project", "{\"project\":" + project("gone").text + "}"),
            "Not found: gone");
  // The refused update must not leave a new folder behind either.
  EXPECT_FALSE(stdfs::exists(w.projects() / "gone"));
  stdfs::create_directories(w.projects() / "left");
  EXPECT_EQ(w.h.err("update_project", "{\"project\":" + project("left").text + "}"),
            "Not found: left");
  EXPECT_EQ(list_names(w.projects() / "left"), std::vector<std::string>{});
}

TEST(DeleteProject, RemovesFolderOnceAndNeverFollowsLinks) {
  Workspace w;
  const std::string id = w.create("Gone");
  EXPECT_EQ(w.h.call("delete_project", R"({"projectId":")" + id + "\"}").json, "null");
  EXPECT_FALSE(stdfs::exists(w.projects() / id));
  EXPECT_EQ(w.h.err("delete_project", R"({"projectId":")" + id + "\"}"), "Not found: " + id);

  // A link inside a project folder and a project folder that is itself a link: only the links go.
  TempDir elsewhere;
  // Lies in a second temporary folder outside the workspace, so it can be reached only through the
  // links made below.
  write_text(elsewhere / "kept" / "data.txt", "precious");
  const std::string inner = w.create("Inner");
  stdfs::create_directory_symlink(elsewhere / "kept", w.projects() / inner / "notes" / "link");
  stdfs::create_directory_symlink(elsewhere / "kept", w.projects() / "linked");
  for (const std::string& target : {inner, std::string("linked")}) {
    EXPECT_EQ(w.h.call("delete_project", R"({"projectId":")" + target + "\"}").json, "null");
    // symlink_status looks at the link itself. A plain exists would follow it, and a link left
    // behind after its target was deleted would pass as gone.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(w.projects() / target)));
    EXPECT_EQ(read_text(elsewhere / "kept" / "data.txt"), "precious");
  }
}

TEST(TouchProject, RewritesTheStoredRecordWithNewTime) {
  Workspace w;
  // Version 2 must survive the rewrite, as it is a field of the record, while the unknown key is
  // lost because the file is written anew from the fields alone.
  w.put("p", project("p").with("version", "2").with("unknown", R"({"deep":[1]})").text);
  w.clock.set("2024-05-06T07:08:09.000001+00:00");
  EXPECT_EQ(w.h.call("touch_project", R"({"projectId":"p"})").json, "null");
  const std::string text = read_text(w.projects() / "p" / "project.json");
  json::Value expected = json::parse(project("p").with("version", "2").text).value();
  std::get<json::Object>(expected.storage())["updated_at"] =
      json::Value("2024-05-06T07:08:09.000001+00:00");
  EXPECT_EQ(json::parse(text).value(), expected);
  EXPECT_EQ(text.find("unknown"), std::string::npos);

  EXPECT_EQ(w.h.err("touch_project", R"({"projectId":"none"})"), "Not found: none");
  w.put("bad", "[]");
  // An empty array is read as the array form of a project with none of its 16 values, so the
  // complaint is about length and stands past the closing bracket, at column 2.
  EXPECT_EQ(w.h.err("touch_project", R"({"projectId":"bad"})"),
            "JSON error: invalid length 0, expected struct Project with 16 elements at line 1 "
            "column 2");
  // A failed touch must leave the damaged file as it was.
  EXPECT_EQ(read_text(w.projects() / "bad" / "project.json"), "[]");
}

TEST(SavePatternPosition, ReplacesAllFiveViewFields) {
  Workspace w;
  struct Case {
    std::string args;  // after projectId
    std::string pattern, page, zoom, x, y;
  };
  // Arguments that are null or left out store null instead of keeping the earlier value. Scroll
  // values are held to the range 0 to 1, so 1.5 becomes 1.0 and -0.25 becomes 0.0. Whole numbers
  // for zoom and scroll are written with a decimal point. 4294967295 is the largest page a u32 can
  // hold.
  const std::vector<Case> cases = {
      {R"("patternId":"pat","page":3,"zoom":1.25,"scrollX":0.5,"scrollY":0.75)", R"("pat")", "3",
       "1.25", "0.5", "0.75"},
      {R"("patternId":"pat","page":4,"zoom":null,"scrollX":1.5,"scrollY":-0.25)", R"("pat")", "4",
       "null", "1.0", "0.0"},
      {R"("patternId":null,"page":0,"zoom":2)", "null", "0", "2.0", "null", "null"},
      {R"("page":4294967295,"scrollX":1,"scrollY":0)", "null", "4294967295", "null", "1.0",
       "0.0"},
  };
  // Starts with a zoom and a scroll value already set, so the first case has to overwrite real
  // values and not only nulls.
  w.put("p", project("p").with("last_open_zoom", "9.5").with("last_open_scroll_x", "0.1").text);
  for (const auto& c : cases) {
    // A step per case gives each write its own updated_at, so a time left over from the case
    // before would be noticed.
    w.clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(w.h.call("save_pattern_position", R"({"projectId":"p",)" + c.args + "}").json,
              "null")
        << c.args;
    const std::string text = read_text(w.projects() / "p" / "project.json");
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"last_open_pattern_id", c.pattern},
                                                          {"last_open_page", c.page},
                                                          {"last_open_zoom", c.zoom},
                                                          {"last_open_scroll_x", c.x},
                                                          {"last_open_scroll_y", c.y}}) {
      // The comma and newline are part of the search so that a longer value cannot match by its
      // beginning. This works because created_at and updated_at follow these five keys.
      EXPECT_NE(text.find("\"" + key + "\": " + value + ",\n"), std::string::npos)
          << c.args << "\n" << text;
    }
    EXPECT_NE(text.find("\"updated_at\": \"" +
                        purlwick_lib::util::time::format_rfc3339(w.clock.now()) + "\""),
              std::string::npos);
  }
  EXPECT_EQ(w.h.err("save_pattern_position", R"({"projectId":"none","page":1})"),
            "Not found: none");
  w.put("bad", "{");
  EXPECT_EQ(w.h.err("save_pattern_position", R"({"projectId":"bad","page":1})"),
            "JSON error: EOF while parsing an object at line 1 column 1");
  // page is required and must be a u32: the bridge refuses before the command runs.
  EXPECT_NE(w.h.err("save_pattern_position", R"({"projectId":"p","page":-1})").find("u32"),
            std::string::npos);
}

TEST(ListAllTags, DistinctTagsInByteOrder) {
  Workspace w;
  EXPECT_EQ(w.h.call("list_all_tags").json, "[]");
  // Repeats are merged within a project and across projects, but only when the bytes are the same:
  // "Lace", "lace" and "Lace " stay three tags, and the empty tag is kept.
  w.put("a", project("a", "1", R"(["lace","Lace"])").text);
  w.put("b", project("b", "2", R"(["lace","z","\u00e9","",  "la"])").text);
  w.put("c", project("c", "3", R"(["Lace "])").text);
  // Lacks the required fields, so it adds no tags, and it does not make the command fail either.
  w.put("broken", "{}");
  // Files directly in the projects folder belong to no project, not even one named project.json,
  // so "hidden" must not appear.
  write_text(w.projects() / "file", project("f", "4", R"(["hidden"])").text);
  write_text(w.projects() / "project.json", project("f", "4", R"(["hidden"])").text);
  // Capitals come before small letters, and "é" comes last because its first UTF-8 byte, 0xC3, is
  // above ASCII. The record held it as an escape; the answer has the character itself.
  EXPECT_EQ(w.h.call("list_all_tags").json, R"(["","Lace","Lace ","la","lace","z","é"])");

  // A missing projects folder means that there are no tags, but something else in its place is an
  // error.
  stdfs::remove_all(w.projects());
  EXPECT_EQ(w.h.call("list_all_tags").json, "[]");
  write_text(w.projects(), "not a folder");
  EXPECT_EQ(w.h.err("list_all_tags"), "IO error: Not a directory (os error 20)");
}

TEST(ListProjects, NewestFirstAndUnreadableOnesLeftOut) {
  Workspace w;
  EXPECT_EQ(w.h.call("list_projects").json, "[]");
  w.put("old", project("old", "2024-01-01T00:00:00+00:00", R"(["x"])").text);
  // The folder name and the stored id differ on purpose: the list has to show the id from the
  // record.
  w.put("new", project("stored-id", "2024-06-01T00:00:00+00:00").with("status", R"("complete")").text);
  // This record and the next two share the text up to the zone. There "Z1" is above "Z" as the
  // longer text, and "Z" is above "+", so the order is longer, zulu, offset.
  w.put("zulu", project("zulu", "2024-03-01T00:00:00Z").text);
  w.put("offset", project("offset", "2024-03-01T00:00:00+00:00").text);
  w.put("longer", project("longer", "2024-03-01T00:00:00Z1").text);
  w.put("empty", "");
  w.put("noupdated", project("noupdated").without("updated_at").text);
  stdfs::create_directories(w.projects() / "nofile");
  write_text(w.projects() / "project.json", project("loose", "9").text);
  // If the link were followed, "stored-id" would be listed twice.
  stdfs::create_directory_symlink(w.projects() / "new", w.projects() / "link");

  // Elements carry just these five fields, not the whole record.
  EXPECT_EQ(w.h.call("list_projects").json,
            R"([{"id":"stored-id","title":"T","status":"complete","tags":[],)"
            R"("updated_at":"2024-06-01T00:00:00+00:00"},)"
            R"({"id":"longer","title":"T","status":"active","tags":[],)"
            R"("updated_at":"2024-03-01T00:00:00Z1"},)"
            R"({"id":"zulu","title":"T","status":"active","tags":[],)"
            R"("updated_at":"2024-03-01T00:00:00Z"},)"
            R"({"id":"offset","title":"T","status":"active","tags":[],)"
            R"("updated_at":"2024-03-01T00:00:00+00:00"},)"
            R"({"id":"old","title":"T","status":"active","tags":["x"],)"
            R"("updated_at":"2024-01-01T00:00:00+00:00"}])");

  stdfs::remove_all(w.projects());
  EXPECT_EQ(w.h.call("list_projects").json, "[]");
}

TEST(ListProjects, EqualKeysKeepTheFolderListingOrder) {
  Workspace w;
  for (int i = 0; i < 12; ++i) {
    w.put("p" + std::to_string(i), project("p" + std::to_string(i), "same").text);
  }
  std::string expected = "[";
  // The expected answer is built from the system's own listing order, which the stable sort must
  // leave alone since the keys are all "same".
  for (auto it = stdfs::directory_iterator(w.projects()); it != stdfs::directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // Past the opening bracket alone, an element is already there and a comma is due.
    if (expected.size() > 1) expected += ",";
    expected += R"({"id":")" + name + R"(","title":"T","status":"active","tags":[],)"
                R"("updated_at":"same"})";
  }
  expected += "]";
  EXPECT_EQ(w.h.call("list_projects").json, expected);
}

TEST(ListProjects, TouchMovesAProjectToTheTop) {
  Workspace w;
  const std::string first = w.create("First");
  // With equal times the two projects would tie and the folder listing order would decide, so the
  // clock has to move between the writes.
  w.clock.advance(std::chrono::seconds(1));
  const std::string second = w.create("Second");
  auto order = [&] {
    std::vector<std::string> ids;
    // The value is kept in a local because as_array points into it; a temporary could be gone
    // while the loop still runs.
    const json::Value list = w.h.ok("list_projects");
    for (const auto& e : *list.as_array()) ids.push_back(*e.find("id")->as_string());
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{second, first}));
  w.clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(w.h.call("touch_project", R"({"projectId":")" + first + "\"}").ok);
  EXPECT_EQ(order(), (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace purlwick_test
