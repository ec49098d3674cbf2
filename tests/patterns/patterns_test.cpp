// The pattern library commands, through the same dispatcher the page uses.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf_fixtures.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using namespace pattern_fixtures;

// Sends the pattern commands by name, with their arguments as JSON text, and checks both the JSON
// answer or error text and what ends up in the workspace folder. The fixture gives a test its own
// workspace, a second folder for files picked from outside it, and a harness. Tests prepare state
// either by an import command or by writing records by hand, run the command, then read the disk
// back. A scripted dialog answer has to be queued before the import that asks for it. The last
// test leaves the fixture out, because it needs a harness with no workspace chosen.
const std::string kPdfBytes = "%PDF-1.4\n% not a whole document\n";
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + "png body";
const std::string kJpegBytes = std::string("\xFF\xD8\xFF", 3);

// Writes bytes as a JSON array of numbers, the form the import command takes its data in: FF D8 FF
// becomes [255,216,255], and empty input becomes [].
std::string byte_array(std::string_view bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ",";
    // Where char is signed, 0xFF would print as -1 without the cast.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

// Goes through the JSON writer because some test names hold a backslash, which cannot stand bare
// in JSON text.
std::string quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

std::string data_args(std::string_view title, std::string_view filename, std::string_view bytes) {
  return R"({"title":)" + quoted(title) + R"(,"filename":)" + quoted(filename) +
         R"(,"data":)" + byte_array(bytes) + "}";
}

// A key that is absent or not a string gives a marker text, so the comparison fails with a
// readable message instead of dereferencing null.
std::string str(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->as_string() ? *m->as_string() : std::string("<missing>");
}

// The bytes behind a data URI, or a marker text when the URI does not start with `prefix`.
std::string base64_decoded(std::string_view uri, std::string_view prefix) {
  // Cut to 40 characters so that a wrong prefix does not print the whole encoded file.
  if (uri.substr(0, prefix.size()) != prefix) return "<other prefix: " + std::string(uri.substr(0, 40)) + ">";
  std::string b64(uri.substr(prefix.size()));
  gsize len = 0;
  guchar* raw = g_base64_decode(b64.c_str(), &len);
  // Built with the decoded length, so zero bytes inside the data are kept; the GLib buffer is
  // freed after this copy.
  std::string bytes(reinterpret_cast<char*>(raw), len);
  g_free(raw);
  return bytes;
}

class PatternCommands : public ::testing::Test {
 protected:
  // Also creates the workspace's subfolders: the delete test expects "projects" to exist without
  // making it.
  void SetUp() override { h.choose_workspace(ws.path()); }

  stdfs::path pattern_dir(const std::string& id) { return ws / "patterns" / id; }

  // A pattern folder written by hand: meta.json (raw text) and optionally its file.
  void put_pattern(const std::string& id, const std::string& meta_text,
                   const std::string& file_name = "", const std::string& file_bytes = "") {
    write_text(pattern_dir(id) / "meta.json", meta_text);
    // Without a file name only the record is written, which gives a pattern whose file is absent.
    if (!file_name.empty()) write_text(pattern_dir(id) / file_name, file_bytes);
  }

  // Values are pasted in without escaping, so callers must pass text free of quotes and
  // backslashes. The type is "image" whatever the file name says, and created_at may be any text,
  // as in the tests that pass "t".
  static std::string meta(const std::string& id, const std::string& filename,
                          const std::string& created_at) {
    return R"({"version":1,"id":")" + id + R"(","title":"t","filename":")" + filename +
           R"(","file_type":"image","page_count":null,"created_at":")" + created_at + R"("})";
  }

  TempDir ws;
  TempDir elsewhere;
  // Declared after the two folders, so it is destroyed before they are.
  Harness h;
};

TEST_F(PatternCommands, ImportDataDecidesByContentFirst) {
  const struct {
    std::string filename;
    std::string bytes;
    std::string stored;
    std::string file_type;
  } cases[] = {
      {"scan", kPdfBytes, "scan.pdf", "pdf"},
      {"notes.txt", kPngBytes, "notes.txt", "image"},  // content wins, name kept
      {"x.png", "ab", "x.png", "image"},               // too short: by extension
      {"photo", kJpegBytes, "photo.jpg", "image"},
      {"chart.", kPdfBytes, "chart.", "pdf"},          // an empty extension is still one
      {"Chart.PDF", "??", "Chart.PDF", "pdf"},
      {".pdf", kPngBytes, ".pdf.png", "image"},        // a leading dot is no extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    // The spaces around the title check that it is stored untrimmed.
    const json::Value m = h.ok("import_pattern_data", data_args("  My title ", c.filename, c.bytes));
    const std::string id = str(m, "id");
    // 36 characters is the length of a UUID written with hyphens; the id is also the folder's
    // name.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(str(m, "title"), "  My title ");
    EXPECT_EQ(str(m, "filename"), c.stored);
    EXPECT_EQ(str(m, "file_type"), c.file_type);
    // The key must be present and hold null, not be left out. The assert stops the test before the
    // next line would dereference a null pointer.
    ASSERT_NE(m.find("page_count"), nullptr);
    EXPECT_TRUE(m.find("page_count")->is_null());
    EXPECT_EQ(read_text(pattern_dir(id) / c.stored), c.bytes);
    std::vector<std::string> expected{c.stored, "meta.json"};
    // The names are compared in byte order: "Chart.PDF" comes before "meta.json", "scan.pdf" after
    // it. A leftover temporary file would show up here too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_names(pattern_dir(id)), expected);
    const std::string file = read_text(pattern_dir(id) / "meta.json");
    // The 18 characters are the opening brace and the first line with its line breaks, which pins
    // the two-space indent and the version as first key.
    EXPECT_EQ(file.substr(0, 18), "{\n  \"version\": 1,\n");
    EXPECT_NE(file.find("\n  \"page_count\": null,\n"), std::string::npos);
  }
}

// The bad names come with valid leading bytes, so the name alone can be the reason for refusal,
// and the error repeats it.
TEST_F(PatternCommands, ImportDataRefusalsWriteNothing) {
  const struct {
    std::string filename;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"readme", "hello", "Not found: Unsupported file type"},
      {"a.gif", "GIF89a", "Not found: Unsupported file type"},
      {"", kPdfBytes, "Not found: "},
      {"..", kPdfBytes, "Not found: .."},
      {"a/b.pdf", kPdfBytes, "Not found: a/b.pdf"},
      {"a\\b.pdf", kPdfBytes, "Not found: a\\b.pdf"},
      // These would replace the record or be renamed over it.
      {"meta.json", kPdfBytes, "Not found: meta.json"},
      {"meta.tmp", kPngBytes, "Not found: meta.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    EXPECT_EQ(h.err("import_pattern_data", data_args("t", c.filename, c.bytes)), c.error);
  }
  // Checked after all cases: even an empty folder left by a refused import would fail this.
  EXPECT_EQ(list_names(ws / "patterns"), std::vector<std::string>{});
}

TEST_F(PatternCommands, ImportFromDialogTrustsTheExtensionAndCountsPdfPages) {
  make_pdf(elsewhere / "Chart.PDF", {{kLetterW, kLetterH, {}}, {kLetterW, kLetterH, {}}, {kA4W, kA4H, {}}});
  write_text(elsewhere / "photo.jpg", "not really a jpeg");
  write_text(elsewhere / "broken.pdf", "%PDF-1.4 garbage");
  const stdfs::path no_library = elsewhere / "empty-resources";
  stdfs::create_directories(no_library);

  const struct {
    std::string picked;
    std::optional<stdfs::path> resource_dir;
    std::string file_type;
    std::optional<std::uint64_t> page_count;
  } cases[] = {
      {"Chart.PDF", PWK_TEST_PDFIUM_DIR, "pdf", 3},
      {"Chart.PDF", no_library, "pdf", std::nullopt},  // Pdfium missing: import still succeeds
      {"broken.pdf", PWK_TEST_PDFIUM_DIR, "pdf", std::nullopt},
      {"photo.jpg", PWK_TEST_PDFIUM_DIR, "image", std::nullopt},  // content never looked at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    // The second case follows one that counted pages, so a library found under the earlier folder
    // must not be carried over.
    h.app().set_resource_dir(c.resource_dir);
    h.dialogs().answer(elsewhere / c.picked);
    const json::Value m = h.ok("import_pattern", R"({"title":"Socks"})");
    EXPECT_EQ(str(m, "title"), "Socks");
    EXPECT_EQ(str(m, "filename"), c.picked);
    EXPECT_EQ(str(m, "file_type"), c.file_type);
    const json::Value* pc = m.find("page_count");
    ASSERT_NE(pc, nullptr);
    if (c.page_count) {
      // The count has to compare equal to an unsigned JSON integer, so a string "3" would fail.
      EXPECT_EQ(*pc, json::Value(json::PosInt{*c.page_count}));
    } else {
      EXPECT_TRUE(pc->is_null());
    }
    const std::string id = str(m, "id");
    // The import copies: the original must still be readable, and the second case picks Chart.PDF
    // again.
    EXPECT_EQ(read_text(pattern_dir(id) / c.picked), read_text(elsewhere / c.picked));
  }

  const auto calls = h.dialogs().calls();
  // Calling back() on an empty list is undefined, hence the assert.
  ASSERT_FALSE(calls.empty());
  const auto& last = calls.back();
  EXPECT_EQ(last.kind, ScriptedDialogs::Kind::OpenFile);
  ASSERT_EQ(last.filters.size(), 1u);
  EXPECT_EQ(last.filters[0].name, "Pattern");
  EXPECT_EQ(last.filters[0].extensions, (std::vector<std::string>{"pdf", "png", "jpg", "jpeg"}));
}

// Both files begin like a PDF, yet the extension alone decides. A name without one leaves nothing
// after the colon in the error.
TEST_F(PatternCommands, ImportFromDialogRefusals) {
  write_text(elsewhere / "notes.txt", "%PDF-1.4");
  write_text(elsewhere / "noext", "%PDF-1.4");
  const struct {
    std::optional<stdfs::path> answer;
    std::string error;
  } cases[] = {
      {std::nullopt, "Not found: No file selected"},
      {elsewhere / "notes.txt", "Not found: Unsupported file type: txt"},
      {elsewhere / "noext", "Not found: Unsupported file type: "},
  };
  for (const auto& c : cases) {
    // An empty optional plays a dialog closed without a choice.
    h.dialogs().push(c.answer);
    EXPECT_EQ(h.err("import_pattern", R"({"title":"x"})"), c.error);
  }
  EXPECT_EQ(list_names(ws / "patterns"), std::vector<std::string>{});
}

TEST_F(PatternCommands, ListIsNewestFirstAndSkipsUnreadableRecords) {
  EXPECT_EQ(h.ok("list_patterns"), json::Value(json::Array{}));  // empty folder

  put_pattern("old", meta("old", "a.png", "2024-01-01T00:00:00+00:00"));
  put_pattern("new", meta("new", "b.png", "2024-03-01T00:00:00+00:00"));
  put_pattern("zulu", meta("zulu", "c.png", "2024-03-01T00:00:00Z"));  // 'Z' > '+' as bytes
  // Valid JSON that lacks only created_at, so that one field is enough to drop the record.
  put_pattern("no-created", R"({"version":1,"id":"x","title":"t","filename":"f","file_type":"pdf"})");
  put_pattern("broken", "{");
  stdfs::create_directories(pattern_dir("empty"));
  // Carries the latest date, so it would head the list if loose files beside the pattern folders
  // were read.
  write_text(ws / "patterns" / "stray.json", meta("stray", "s.png", "2030-01-01T00:00:00+00:00"));

  const json::Value list = h.ok("list_patterns");
  ASSERT_TRUE(list.is_array());
  std::vector<std::string> ids;
  for (const auto& m : *list.as_array()) ids.push_back(str(m, "id"));
  // Times are compared as text, latest first: "zulu" and "new" name the same instant, but Z sorts
  // above + and so "zulu" leads.
  EXPECT_EQ(ids, (std::vector<std::string>{"zulu", "new", "old"}));
  // Records that could not be read are left where they are.
  EXPECT_TRUE(stdfs::exists(pattern_dir("broken") / "meta.json"));
  EXPECT_TRUE(stdfs::exists(pattern_dir("no-created") / "meta.json"));
}

TEST_F(PatternCommands, ListKeepsFolderOrderForEqualTimes) {
  for (const char* id : {"p1", "p2", "p3", "p4"}) {
    put_pattern(id, meta(id, "f.png", "2024-05-05T05:05:05+00:00"));
  }
  // The iteration order of a folder is unspecified, so it is read from disk instead of being
  // assumed to run p1 to p4. Equal times must keep it, which calls for a stable sort.
  std::vector<std::string> folder_order;
  for (const auto& e : stdfs::directory_iterator(ws / "patterns")) {
    folder_order.push_back(e.path().filename().string());
  }
  const json::Value list = h.ok("list_patterns");
  std::vector<std::string> ids;
  for (const auto& m : *list.as_array()) ids.push_back(str(m, "id"));
  EXPECT_EQ(ids, folder_order);
}

TEST_F(PatternCommands, ListWithoutPatternsFolderIsEmpty) {
  stdfs::remove_all(ws / "patterns");
  EXPECT_EQ(h.ok("list_patterns"), json::Value(json::Array{}));
}

TEST_F(PatternCommands, DeleteRemovesTheFolderAndRefusesBadIds) {
  put_pattern("keep", meta("keep", "a.png", "t"), "a.png", "x");
  put_pattern("gone", meta("gone", "a.png", "t"), "a.png", "x");
  // A nested folder makes sure the removal is recursive.
  stdfs::create_directories(pattern_dir("gone") / "_cache");

  EXPECT_TRUE(h.ok("delete_pattern", R"({"patternId":"gone"})").is_null());
  // Deleting an unknown id succeeds just as deleting a known one does.
  EXPECT_TRUE(h.ok("delete_pattern", R"({"patternId":"never-was"})").is_null());
  const struct {
    const char* args;
    const char* error;
  } refused[] = {
      {R"({"patternId":".."})", "Not found: .."},
      {R"({"patternId":""})", "Not found: "},
      {R"({"patternId":"keep/.."})", "Not found: keep/.."},
      {R"({"patternId":"."})", "Not found: ."},
  };
  for (const auto& c : refused) EXPECT_EQ(h.err("delete_pattern", c.args), c.error) << c.args;
  // Joined to the patterns folder, ".." would name the workspace, and "", "." and "keep/.." the
  // patterns folder itself. This line and the next show that neither was removed.
  EXPECT_EQ(list_names(ws / "patterns"), std::vector<std::string>{"keep"});
  EXPECT_TRUE(stdfs::exists(ws / "projects"));
}

// The records all say "image", so the differing prefixes can only come from the file name. The
// extension is matched in any letter case, and a PDF gets the general binary type.
TEST_F(PatternCommands, AssetUriCarriesTheFileWithAMimeTypeFromItsName) {
  const struct {
    std::string filename;
    std::string bytes;
    std::string prefix;
  } cases[] = {
      {"photo.JPG", "\xFF\xD8\xFFjpeg", "data:image/jpeg;base64,"},
      {"a.jpeg", "j", "data:image/jpeg;base64,"},
      {"b.png", kPngBytes, "data:image/png;base64,"},
      {"chart.pdf", kPdfBytes, "data:application/octet-stream;base64,"},
      {"noext", "x", "data:application/octet-stream;base64,"},
      {"empty.png", "", "data:image/png;base64,"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const std::string id = "p" + std::to_string(n++);
    put_pattern(id, meta(id, c.filename, "t"), c.filename, c.bytes);
    const json::Value v = h.ok("get_pattern_asset_uri", R"({"patternId":")" + id + R"("})");
    ASSERT_TRUE(v.is_string());
    EXPECT_EQ(base64_decoded(*v.as_string(), c.prefix), c.bytes);
  }
  put_pattern("e", meta("e", "e.png", "t"), "e.png", "");
  // Pins the exact text for an empty file: the URI ends right after the comma.
  EXPECT_EQ(h.ok("get_pattern_asset_uri", R"({"patternId":"e"})"), json::Value("data:image/png;base64,"));
}

TEST_F(PatternCommands, AssetUriFailures) {
  put_pattern("nofile", meta("nofile", "gone.png", "t"));
  put_pattern("badjson", R"({"version":1})");
  put_pattern("escape", meta("escape", "..", "t"));
  // From the pattern's own folder this path leads to workspace.json in the workspace root, so the
  // name inside a record is checked as well as the id.
  put_pattern("slash", meta("slash", "../../workspace.json", "t"));
  const struct {
    const char* id;
    const char* error_prefix;
  } cases[] = {
      {"missing", "IO error: "},
      {"nofile", "IO error: "},
      {"badjson", "JSON error: missing field `id`"},
      {"escape", "Not found: .."},
      {"slash", "Not found: ../../workspace.json"},
      {"a\\b", "Not found: a\\b"},
  };
  for (const auto& c : cases) {
    // Unquoted, the backslash and b would be read by JSON as a backspace character.
    std::string args = R"({"patternId":)" + quoted(c.id) + "}";
    const std::string e = h.err("get_pattern_asset_uri", args);
    // Only the start is compared, since the rest of an IO error depends on the system.
    EXPECT_EQ(e.substr(0, std::string(c.error_prefix).size()), c.error_prefix) << c.id << ": " << e;
  }
}

TEST(PatternCommandsWithoutWorkspace, EveryCommandNeedsOne) {
  Harness h;
  const struct {
    const char* cmd;
    const char* args;
  } cases[] = {
      {"list_patterns", "{}"},
      {"delete_pattern", R"({"patternId":".."})"},  // the workspace comes before the id check
      {"get_pattern_asset_uri", R"({"patternId":"x"})"},
      {"import_pattern", R"({"title":"x"})"},
      {"import_pattern_data", R"({"title":"x","filename":"a.pdf","data":[37,80,68,70]})"},
      {"render_pdf_page", R"({"patternId":"..","page":0,"scale":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(h.err(c.cmd, c.args), "Workspace not configured") << c.cmd;
  // The workspace is checked before import_pattern opens its dialog.
  EXPECT_TRUE(h.dialogs().calls().empty());
}

}  // namespace
