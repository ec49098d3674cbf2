// Export and import of share bundles through the dispatcher, on temporary workspaces with a
// scripted save/open dialog.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <map>
#include <string>
#include <vector>

#include "bundles/zip_fixture.h"
#include "commands/export.h"
#include "commands/patterns.h"
#include "commands/projects.h"
#include "json/record.h"
#include "support/harness.h"
#include "zip/zip.h"

namespace {

using namespace purlwick_test;
using namespace bundle_fixture;
namespace pz = purlwick_lib::zip;
namespace ex = purlwick_lib::commands::export_;
using purlwick_lib::commands::patterns::PatternMeta;
using purlwick_lib::commands::projects::Project;

// Builds the text of a project.json through the same `write_pretty` call on each use, so a test
// can compare a stored file with a second call given the same arguments. Fields not passed in keep
// fixed values. The default `updated_at` is also the incoming or existing time spelled out in the
// expected conflict replies, so changing it breaks those strings.
std::string project_text(const std::string& id, const std::string& title,
                         std::vector<std::string> pattern_ids,
                         const std::string& updated_at = "2024-03-01T08:00:00+00:00") {
  Project p;
  p.id = id;
  p.title = title;
  p.pattern_ids = std::move(pattern_ids);
  p.yarn = {"Merino"};
  p.timer_enabled = true;
  p.created_at = "2024-01-01T08:00:00+00:00";
  p.updated_at = updated_at;
  return purlwick_lib::json::write_pretty(p);
}

// A project folder with notes, annotations and a timer, as the other commands leave it.
void put_project(const stdfs::path& root, const std::string& folder, const std::string& id,
                 const std::string& title, std::vector<std::string> pattern_ids,
                 const std::string& updated_at = "2024-03-01T08:00:00+00:00") {
  const stdfs::path p = root / "projects" / folder;
  // Taken before `pattern_ids` is moved into `project_text` on the next line; after the move the
  // list could no longer be relied on. With no patterns the annotation file is named none-p0.json.
  const std::string first_pattern = pattern_ids.empty() ? "none" : pattern_ids.front();
  write_text(p / "project.json", project_text(id, title, std::move(pattern_ids), updated_at));
  // With project.json this makes six files for a project: three records, two under notes and one
  // under annotations. The entry counts in the export tests rest on that number.
  write_text(p / "counters.json", R"({"version": 1, "main": {"current_row": 12}})");
  write_text(p / "timer.json", R"({"version": 1, "sessions": []})");
  write_text(p / "notes" / "n-1.meta.json", R"({"id": "n-1", "title": "Gauge"})");
  // The title goes into the note so that the notes of two projects differ, and a mix-up between
  // folders shows in a content comparison.
  write_text(p / "notes" / "n-1.md", "# Gauge\n22 sts = 10 cm, " + title + "\n");
  write_text(p / "annotations" / (first_pattern + "-p0.json"), R"({"page": 0, "bars": []})");
}

// Writes three files for a pattern, of which two are expected in a bundle: meta.json and the file
// it names. `content` may hold NUL bytes as long as the caller gives the view its full length.
void put_pattern(const stdfs::path& root, const std::string& id, const std::string& filename,
                 std::string_view content) {
  PatternMeta m;
  m.id = id;
  m.title = "Chart " + id;
  m.filename = filename;
  m.file_type = "pdf";
  m.created_at = "2024-01-01T08:00:00+00:00";
  write_text(root / "patterns" / id / "meta.json", purlwick_lib::json::write_pretty(m));
  write_text(root / "patterns" / id / filename, content);
  // The folder name starts with an underscore, so export leaves the cached page out. Tests
  // comparing an imported pattern with its source remove this path from the expected files first.
  write_text(root / "patterns" / id / "_cache" / "p0-w1240.jpg", "cached page");
}

// Every file below `dir`: relative path -> content.
std::map<std::string, std::string> tree(const stdfs::path& dir) {
  // The `error_code` overloads make a missing `dir` give an empty map instead of an exception.
  // Empty folders do not appear, so equal trees do not prove that no folder was created. A link to
  // a file is listed with its target's content, while a link to a folder is not entered.
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(dir, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files[stdfs::relative(it->path(), dir).string()] = read_text(it->path());
  }
  return files;
}

// A file that cannot be opened gives an empty result, which then fails in the archive reader or in
// a later comparison rather than here.
Bytes read_bytes(const stdfs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<std::string> entry_names(const Bytes& zip) {
  auto r = pz::Reader::open(zip);
  // The function returns a value, so a fatal ASSERT cannot be used. A bad archive is recorded as a
  // failure and yields an empty list, and names otherwise keep the order of the reader's index.
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  std::vector<std::string> names;
  if (r)
    for (std::size_t i = 0; i < r->size(); ++i) names.push_back(r->entry(i).name);
  return names;
}

// Puts the path between quotes without escaping it, as `path_args` does too, so both need paths
// free of quotes and backslashes.
std::string quoted(const stdfs::path& p) { return "\"" + p.string() + "\""; }

// Writes the archive as a JSON array of numbers: the bytes 80 and 75 give
// {"fileBytes":[80,75],"overwriteIds":[]}. `overwrite` is inserted as it stands and must already
// be a JSON array. The result starts with the object's opening brace, which one test strips to put
// another key in front.
std::string bytes_args(const Bytes& b, std::string_view overwrite = "[]") {
  std::string s = R"({"fileBytes":[)";
  for (std::size_t i = 0; i < b.size(); ++i) s += (i ? "," : "") + std::to_string(b[i]);
  return s + R"(],"overwriteIds":)" + std::string(overwrite) + "}";
}

std::string path_args(const stdfs::path& p, std::string_view overwrite = "[]") {
  return R"({"filePath":")" + p.string() + R"(","overwriteIds":)" + std::string(overwrite) + "}";
}

// Gives each test its own source workspace `ws`, a second one `other` to import into, a folder
// `out` for archives, and a dispatcher already set to `ws`. Members are destroyed in reverse
// order, so the harness goes before the folders it works on and before the clock.
class Bundles : public ::testing::Test {
 protected:
  void SetUp() override { h.choose_workspace(ws.path()); }

  // Exports through the dispatcher, saving to `out`; the archive's bytes.
  Bytes export_one(const std::string& id, const stdfs::path& out) {
    // The answer has to be scripted before the call, because the command asks for the save path
    // while it runs.
    h.dialogs().answer(out);
    auto r = h.call("export_project", R"({"projectId":")" + id + "\"}");
    EXPECT_TRUE(r.ok) << r.json;
    // A successful export replies with the chosen path as a bare JSON string. The bytes returned
    // below are read back from disk, so they are what was really saved.
    EXPECT_EQ(r.json, quoted(out));
    return read_bytes(out);
  }
  // Like `export_one`, but the command takes no arguments and the reply is checked for success
  // alone.
  Bytes export_all(const stdfs::path& out) {
    h.dialogs().answer(out);
    auto r = h.call("export_all_projects");
    EXPECT_TRUE(r.ok) << r.json;
    return read_bytes(out);
  }

  // Fixes the time that exported entries carry. The odd second is useful: ZIP stores times in
  // steps of two seconds, so 10:20:31 has to come back as 10:20:30.
  ScopedClock clock{"2024-05-01T10:20:31+00:00"};
  TempDir ws, other, out;
  Harness h;
};

TEST_F(Bundles, SingleProjectRoundTripConflictAndOverwrite) {
  // The title has four characters that a file name may not keep. The colon, both quotes and the
  // question mark each become an underscore, giving "Scarf_ _winter__" as the suggested name,
  // while the space stays.
  put_project(ws.path(), "a1b2c3d4-scarf", "a1b2c3d4-scarf", "Scarf: \"winter\"?", {"pat-1", "pat-2"});
  put_pattern(ws.path(), "pat-1", "chart.pdf", "%PDF-1.7 chart");
  // The explicit length of 10 keeps the two trailing NUL bytes after the eight signature bytes;
  // without it the string would end before them and the round trip would not cover binary content.
  put_pattern(ws.path(), "pat-2", "photo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  // Neither this file nor the one below belongs in a bundle, so both are erased from the expected
  // tree before the imported project is compared.
  write_text(ws / "projects/a1b2c3d4-scarf/project.tmp", "left by a failed write");
  write_text(ws / "projects/a1b2c3d4-scarf/extra/x.txt", "not a bundle folder");

  const Bytes zip = export_one("a1b2c3d4-scarf", out / "scarf.zip");
  const auto calls = h.dialogs().calls();
  // Stops the test here on an empty list, since `back()` on it would be undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().suggested_name, "Scarf_ _winter__.zip");
  ASSERT_EQ(calls.back().filters.size(), 1u);
  EXPECT_EQ(calls.back().filters[0].name, "ZIP Archive");
  EXPECT_EQ(calls.back().filters[0].extensions, std::vector<std::string>{"zip"});

  // Layout: the three records, notes, annotations, then each pattern folder in list order.
  const auto names = entry_names(zip);
  // Ten is three records, two notes, one annotation and two files for each of two patterns. The
  // check is fatal because the iterator ranges below would run past the end of a shorter list.
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"project.json", "counters.json", "timer.json"}));
  // Compared as a set because the order in which a folder lists its files is not fixed; the order
  // of the groups is what the layout promises.
  EXPECT_EQ(std::set<std::string>(names.begin() + 3, names.begin() + 5),
            (std::set<std::string>{"notes/n-1.meta.json", "notes/n-1.md"}));
  EXPECT_EQ(names[5], "annotations/pat-1-p0.json");
  EXPECT_EQ(std::set<std::string>(names.begin() + 6, names.begin() + 8),
            (std::set<std::string>{"patterns/pat-1/meta.json", "patterns/pat-1/chart.pdf"}));
  EXPECT_EQ(std::set<std::string>(names.begin() + 8, names.end()),
            (std::set<std::string>{"patterns/pat-2/meta.json", "patterns/pat-2/photo.png"}));

  // An independent reader sees the methods, the UTC time, the mode and the Unix host.
  write_text(out / "check.py", R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    print(i.filename, i.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time,
          oct(i.external_attr >> 16), i.create_system, sep='|')
)PY");
  // Error output is captured as well, so a Python traceback shows up in the failure message. If
  // `testzip` finds a bad checksum the script stops before listing anything, and the searches
  // below then fail.
  const std::string described =
      run_capture("python3 " + (out / "check.py").string() + " " + (out / "scarf.zip").string() + " 2>&1");
  for (const auto& name : names) {
    // Pattern files are expected to be stored as they are (method 0) and the other entries
    // deflated (method 8).
    const bool pattern = name.starts_with("patterns/");
    EXPECT_NE(described.find(name + "|" + (pattern ? "0" : "8") + "|2024-05-01 10:20:30|0o100644|3\n"),
              std::string::npos)
        << name << "\n" << described;
  }

  // Import into a second workspace: every file arrives byte for byte.
  Harness h2;
  h2.choose_workspace(other.path());
  auto r = h2.call("import_project", path_args(out / "scarf.zip"));
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, R"({"type":"success","imported":["a1b2c3d4-scarf"]})");
  // Taken from the source workspace, minus the two files that export leaves out, so an extra file
  // in the target fails the comparison as surely as a missing one.
  auto expected = tree(ws / "projects/a1b2c3d4-scarf");
  expected.erase("project.tmp");
  expected.erase("extra/x.txt");
  EXPECT_EQ(tree(other / "projects/a1b2c3d4-scarf"), expected);
  for (const char* pat : {"pat-1", "pat-2"}) {
    auto pattern_files = tree(ws / "patterns" / pat);
    pattern_files.erase("_cache/p0-w1240.jpg");
    EXPECT_EQ(tree(other / "patterns" / pat), pattern_files) << pat;
  }

  // Again: a conflict naming both titles and times; nothing is written.
  write_text(other / "projects/a1b2c3d4-scarf/project.json",
             project_text("a1b2c3d4-scarf", "Scarf (mine)", {}, "2024-04-04T04:04:04+00:00"));
  // This note and the edited chart are there to tell replacing from merging: after the allowed
  // import below the note must survive, and the chart must keep its edit even though the bundle
  // has its own copy.
  write_text(other / "projects/a1b2c3d4-scarf/notes/n-2.md", "only on disk");
  write_text(other / "patterns/pat-1/chart.pdf", "edited on disk");
  // Covers the whole workspace, so a pattern or note written before the conflict was noticed would
  // show up too.
  const auto before = tree(other.path());
  // No overwrite id is given, so the existing project must lead to a conflict. Sent as bytes, the
  // bundle has no path, hence the empty `file_path` in the reply.
  r = h2.call("import_project", bytes_args(zip));
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json,
            R"x({"type":"conflict","file_path":"","imported":[],"conflicts":[{"project_id":"a1b2c3d4-scarf",)x"
            R"x("existing_title":"Scarf (mine)","existing_updated_at":"2024-04-04T04:04:04+00:00",)x"
            R"x("incoming_title":"Scarf: \"winter\"?","incoming_updated_at":"2024-03-01T08:00:00+00:00"}]})x");
  EXPECT_EQ(tree(other.path()), before);
  // The same conflict from a path reports that path, in contrast to the empty one above.
  r = h2.call("import_project", path_args(out / "scarf.zip"));
  EXPECT_NE(r.json.find(R"("file_path":")" + (out / "scarf.zip").string() + "\""), std::string::npos);

  // With the id allowed: the bundle's files replace those of the same names, others stay, and
  // an existing pattern is still never written.
  r = h2.call("import_project", bytes_args(zip, R"(["a1b2c3d4-scarf"])"));
  EXPECT_EQ(r.json, R"({"type":"success","imported":["a1b2c3d4-scarf"]})");
  EXPECT_EQ(read_text(other / "projects/a1b2c3d4-scarf/project.json"),
            read_text(ws / "projects/a1b2c3d4-scarf/project.json"));
  EXPECT_EQ(read_text(other / "projects/a1b2c3d4-scarf/notes/n-2.md"), "only on disk");
  EXPECT_EQ(read_text(other / "patterns/pat-1/chart.pdf"), "edited on disk");
}

TEST_F(Bundles, ExportLeavesOutUnderscoreNamesButKeepsThePatternsOwnFile) {
  // The second pattern id has no folder. Export skips it without an error, and no entry for it is
  // expected.
  put_project(ws.path(), "p1", "p1", "Socks", {"pat-u", "missing-pattern"});
  write_text(ws / "projects/p1/notes/_draft.md", "private");
  // An underscore folder is left out together with its contents, even though a.md itself has a
  // plain name; the deep folder next to it is walked.
  write_text(ws / "projects/p1/notes/_old/a.md", "private");
  write_text(ws / "projects/p1/notes/deep/b.md", "kept");
  write_text(ws / "projects/p1/notes/n-1.tmp", "a leftover temporary is taken");
  // The pattern's own file starts with an underscore but is named by meta.json, so it must be
  // exported; otherwise the imported pattern would point at a file that is not there. The unnamed
  // _notes.txt beside it stays out.
  put_pattern(ws.path(), "pat-u", "_scan.pdf", "%PDF underscore");
  write_text(ws / "patterns/pat-u/_notes.txt", "stays home");
  // a link to a file is taken as that file, under the link's name
  ASSERT_EQ(::symlink((ws / "projects/p1/notes/deep/b.md").c_str(), (ws / "projects/p1/notes/link.md").c_str()), 0);

  const auto names = entry_names(export_one("p1", out / "p1.zip"));
  const std::set<std::string> got(names.begin(), names.end());
  EXPECT_EQ(got, (std::set<std::string>{"project.json", "counters.json", "timer.json",
                                        "notes/n-1.meta.json", "notes/n-1.md", "notes/deep/b.md",
                                        "notes/n-1.tmp", "notes/link.md", "annotations/pat-u-p0.json",
                                        "patterns/pat-u/meta.json", "patterns/pat-u/_scan.pdf"}));
}

TEST_F(Bundles, ExportFailuresAndMinimalProject) {
  // A project with nothing but its record still exports: absent counters, timer, notes and
  // annotations are no error, and the archive has one entry.
  write_text(ws / "projects/bare/project.json", project_text("bare", "", {}));
  EXPECT_EQ(entry_names(export_one("bare", out / "bare.zip")), std::vector<std::string>{"project.json"});
  // An empty title leaves just the extension; no fallback name is put in.
  EXPECT_EQ(h.dialogs().calls().back().suggested_name, ".zip");

  // Listing a pattern twice makes export add patterns/pat-1/meta.json a second time, which the
  // archive writer refuses as a duplicate name.
  put_project(ws.path(), "dup", "dup", "Dup", {"pat-1", "pat-1"});
  put_pattern(ws.path(), "pat-1", "chart.pdf", "%PDF");
  // The link inside notes points to a folder. Export takes a link as a file, so reading it fails
  // with "Is a directory" instead of walking into the other project.
  put_project(ws.path(), "linked", "linked", "Linked", {});
  ASSERT_EQ(::symlink((ws / "projects/dup").c_str(), (ws / "projects/linked/notes/folder-link").c_str()), 0);
  struct Case {
    const char* args;
    std::string error;
    // Tells whether the save dialog may have appeared. The archive is built before the user is
    // asked, so a project that cannot be exported fails without a dialog, and just the dismissed
    // case shows one.
    bool dialog_shown;
  } cases[] = {
      {R"({"projectId":"dup"})", "ZIP error: invalid Zip archive: Duplicate filename", false},
      {R"({"projectId":"linked"})", "IO error: Is a directory (os error 21)", false},
      {R"({"projectId":".."})", "Not found: ..", false},
      {R"({"projectId":"a/b"})", "Not found: a/b", false},
      {R"({"projectId":"nope"})", "IO error: No such file or directory (os error 2)", false},
      {R"({"projectId":"bare"})", "Cancelled", true},  // no answer scripted: dismissed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Counted afresh for each case, because the harness keeps the calls of earlier ones.
    const std::size_t shown = h.dialogs().calls().size();
    EXPECT_EQ(error_text(h.call("export_project", c.args)), c.error);
    EXPECT_EQ(h.dialogs().calls().size(), shown + (c.dialog_shown ? 1 : 0));
  }
  // The one archive is from the successful export at the top; the failing and the dismissed
  // exports left no file behind.
  EXPECT_EQ(list_names(out.path()), std::vector<std::string>{"bare.zip"});

  // One broken project.json stops the whole all-projects export.
  TempDir ws2;
  Harness h2;
  h2.choose_workspace(ws2.path());
  put_project(ws2.path(), "fine", "fine", "Fine", {});
  // Valid JSON, but required fields are missing, so parsing it as a project fails even though the
  // other project is fine.
  write_text(ws2 / "projects/broken/project.json", "{\"id\": \"broken\"}");
  const std::size_t shown = h2.dialogs().calls().size();
  EXPECT_TRUE(error_text(h2.call("export_all_projects")).starts_with("JSON error: "));
  EXPECT_EQ(h2.dialogs().calls().size(), shown);

  // This harness has no workspace chosen. The empty dialog list at the end shows that the check
  // comes before any prompt, also for an import that has neither path nor bytes and would
  // otherwise ask for a file.
  Harness fresh;
  EXPECT_EQ(error_text(fresh.call("export_project", R"({"projectId":"bare"})")), "Workspace not configured");
  EXPECT_EQ(error_text(fresh.call("export_all_projects")), "Workspace not configured");
  EXPECT_EQ(error_text(fresh.call("import_project", R"({"overwriteIds":[]})")), "Workspace not configured");
  EXPECT_TRUE(fresh.dialogs().calls().empty());
}

// Each listed character becomes one underscore, with no merging of neighbours. Multi-byte UTF-8
// text and a tab pass through unchanged, and an empty title stays empty.
TEST(SafeFileName, ReplacesTheNineCharactersOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"Mütze 2.0 – blå", "Mütze 2.0 – blå"},
      {"tab\there", "tab\there"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ex::safe_file_name(c.in), c.out);
}

TEST_F(Bundles, AllProjectsExportAndImport) {
  put_project(ws.path(), "p1", "p1", "One", {"pat-a", "pat-shared"});
  // Folder name and id differ on purpose: export files the project under its folder, while import
  // places it by the id in its record.
  put_project(ws.path(), "folder-two", "p2", "Two", {"pat-shared"});
  put_project(ws.path(), "p3", "p3", "Three", {});
  put_pattern(ws.path(), "pat-a", "a.pdf", "%PDF a");
  put_pattern(ws.path(), "pat-shared", "s.pdf", "%PDF shared");
  // A folder without project.json and a plain file in projects/ are passed over; neither stops the
  // export.
  write_text(ws / "projects/no-record/notes/x.md", "no project.json here");
  write_text(ws / "projects/stray.txt", "a plain file");

  const Bytes zip = export_all(out / "all.zip");
  EXPECT_EQ(h.dialogs().calls().back().suggested_name, "all-projects.zip");
  const auto names = entry_names(zip);
  const std::set<std::string> got(names.begin(), names.end());
  // Equal sizes mean no name occurs twice, although two projects list pat-shared: a shared pattern
  // goes into the archive once.
  EXPECT_EQ(got.size(), names.size());
  EXPECT_TRUE(got.contains("projects/folder-two/project.json"));  // the folder name, not the id
  EXPECT_TRUE(got.contains("patterns/pat-shared/s.pdf"));
  for (const auto& n : names) {
    EXPECT_FALSE(n.starts_with("projects/no-record") || n.starts_with("projects/stray")) << n;
    EXPECT_TRUE(n.starts_with("projects/") || n.starts_with("patterns/")) << n;
  }
  // Three projects with six files each and two patterns with two files each make 22 entries.
  EXPECT_EQ(got.size(), 3 * 6 + 4u);

  // Into a workspace that already has p2: two imported, one conflict, patterns written.
  Harness h2;
  h2.choose_workspace(other.path());
  // Sits in the folder that the id p2 maps to, so it collides with the bundle's folder-two.
  put_project(other.path(), "p2", "p2", "Two (local)", {});
  auto r = h2.call("import_project", bytes_args(zip));
  ASSERT_TRUE(r.ok) << r.json;
  const auto v = purlwick_lib::json::parse(r.json);
  ASSERT_TRUE(v);
  // One conflict makes the whole reply a conflict, even though p1 and p3 were written in the same
  // call. Callers have to read both lists.
  EXPECT_EQ(*v->find("type")->as_string(), "conflict");
  std::set<std::string> imported;
  for (const auto& id : *v->find("imported")->as_array()) imported.insert(*id.as_string());
  EXPECT_EQ(imported, (std::set<std::string>{"p1", "p3"}));
  ASSERT_EQ(v->find("conflicts")->as_array()->size(), 1u);
  EXPECT_EQ(*v->find("conflicts")->as_array()->front().find("existing_title")->as_string(), "Two (local)");
  // The pattern arrives even though p2, one of the projects listing it, was held back.
  EXPECT_EQ(read_text(other / "patterns/pat-shared/s.pdf"), "%PDF shared");
  EXPECT_EQ(read_text(other / "projects/p1/notes/n-1.md"), read_text(ws / "projects/p1/notes/n-1.md"));

  // Naming only p2: the two written by the first call now conflict.
  r = h2.call("import_project", bytes_args(zip, R"(["p2"])"));
  const auto v2 = purlwick_lib::json::parse(r.json);
  ASSERT_TRUE(v2);
  EXPECT_EQ(*v2->find("type")->as_string(), "conflict");
  EXPECT_EQ(v2->find("imported")->as_array()->size(), 1u);
  EXPECT_EQ(v2->find("conflicts")->as_array()->size(), 2u);
  // The folder of the id inside project.json receives the files, not the bundle's folder name.
  EXPECT_EQ(read_text(other / "projects/p2/project.json"), read_text(ws / "projects/folder-two/project.json"));
  EXPECT_FALSE(stdfs::exists(other / "projects/folder-two"));

  r = h2.call("import_project", bytes_args(zip, R"(["p1","p2","p3"])"));
  const auto v3 = purlwick_lib::json::parse(r.json);
  ASSERT_TRUE(v3);
  EXPECT_EQ(*v3->find("type")->as_string(), "success");
  EXPECT_EQ(v3->find("imported")->as_array()->size(), 3u);
}

// A folder left without its project.json holds no project: the incoming one is written into it
// as a new project, and the files already there stay.
TEST_F(Bundles, FolderWithoutProjectRecordIsNoConflict) {
  const Bytes zip = build_zip({entry("projects/p1/project.json", project_text("p1", "One", {})),
                               entry("projects/p1/notes/n-1.md", "# One"),
                               entry("projects/p2/project.json", project_text("p2", "Two", {})),
                               entry("projects/p2/counters.json", R"({"version": 1})"),
                               entry("projects/p2/notes/n-1.md", "# Two")});
  // The folder p2 exists with a note but without a record, which must not count as an existing
  // project.
  write_text(ws / "projects/p2/notes/stray.md", "kept from before");

  auto r = h.call("import_project", bytes_args(zip));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.json, R"({"type":"success","imported":["p1","p2"]})");
  // Compares the full folder, so the stray note has to remain next to the three files from the
  // bundle and nothing else may appear.
  EXPECT_EQ(tree(ws / "projects/p2"),
            (std::map<std::string, std::string>{{"project.json", project_text("p2", "Two", {})},
                                                {"counters.json", R"({"version": 1})"},
                                                {"notes/n-1.md", "# Two"},
                                                {"notes/stray.md", "kept from before"}}));

  // Now both exist.
  EXPECT_EQ(h.call("import_project", bytes_args(zip)).json,
            R"({"type":"conflict","file_path":"","imported":[],"conflicts":[)"
            R"({"project_id":"p1","existing_title":"One","existing_updated_at":"2024-03-01T08:00:00+00:00",)"
            R"("incoming_title":"One","incoming_updated_at":"2024-03-01T08:00:00+00:00"},)"
            R"({"project_id":"p2","existing_title":"Two","existing_updated_at":"2024-03-01T08:00:00+00:00",)"
            R"("incoming_title":"Two","incoming_updated_at":"2024-03-01T08:00:00+00:00"}]})");
}

// A stored project.json that is not a readable project still stands for a project: the import
// asks before replacing it, showing what it can read of it, and writes nothing until then.
TEST_F(Bundles, UnreadableStoredProjectIsAConflict) {
  // `stored` is the damaged record on disk. The two shown values are what the conflict reply can
  // still recover from it: empty strings when it does not parse, the real title and time when it
  // is JSON that merely lacks other project fields.
  struct Case {
    const char* what;
    std::string stored;
    const char* shown_title;
    const char* shown_updated_at;
  };
  const Case cases[] = {
      {"empty", "", "", ""},
      {"broken JSON", R"({"id":"p2","title":"Old socks",)", "", ""},
      {"JSON but not a project", R"({"title":"Old socks","updated_at":"2023-01-01T00:00:00+00:00"})",
       "Old socks", "2023-01-01T00:00:00+00:00"},
      {"not UTF-8", "\xff\xfe{", "", ""},
  };
  // The same p2 is offered in both bundle layouts, since a damaged record has to be respected in
  // the single-project and in the all-projects import alike.
  const Bytes single = build_zip({entry("project.json", project_text("p2", "Two", {})),
                                  entry("notes/n-1.md", "# Two")});
  const Bytes all = build_zip({entry("projects/p1/project.json", project_text("p1", "One", {})),
                               entry("projects/p2/project.json", project_text("p2", "Two", {})),
                               entry("projects/p2/notes/n-1.md", "# Two")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous round wrote. A leftover p1 would turn up as a second conflict in
    // the all-projects step.
    stdfs::remove_all(ws / "projects");
    write_text(ws / "projects/p2/project.json", c.stored);
    write_text(ws / "projects/p2/notes/n-1.md", "# Mine");
    const auto before = tree(ws / "projects");
    const std::string conflict =
        std::string(R"({"project_id":"p2","existing_title":")") + c.shown_title +
        R"(","existing_updated_at":")" + c.shown_updated_at +
        R"(","incoming_title":"Two","incoming_updated_at":"2024-03-01T08:00:00+00:00"})";

    EXPECT_EQ(h.call("import_project", bytes_args(single)).json,
              R"({"type":"conflict","file_path":"","imported":[],"conflicts":[)" + conflict + "]}");
    EXPECT_EQ(tree(ws / "projects"), before);

    // p1 is new and gets written, while p2 keeps both its note and its damaged record until its id
    // is allowed.
    auto r = h.call("import_project", bytes_args(all));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.json,
              R"({"type":"conflict","file_path":"","imported":["p1"],"conflicts":[)" + conflict + "]}");
    EXPECT_EQ(read_text(ws / "projects/p2/notes/n-1.md"), "# Mine");
    EXPECT_EQ(read_text(ws / "projects/p2/project.json"), c.stored);

    // Once p2 is named, the unreadable record is no obstacle: record and note are both replaced.
    EXPECT_EQ(h.call("import_project", bytes_args(single, R"(["p2"])")).json,
              R"({"type":"success","imported":["p2"]})");
    EXPECT_EQ(read_text(ws / "projects/p2/project.json"), project_text("p2", "Two", {}));
    EXPECT_EQ(read_text(ws / "projects/p2/notes/n-1.md"), "# Two");
  }
}

// An all-projects bundle reads and tests every project before it writes the first.
TEST_F(Bundles, AllProjectsBundleFailsBeforeWritingAnything) {
  // The valid p1 comes before the broken p2, so an import that wrote while reading would already
  // have created p1. The error points at column 2, the character right after the brace.
  const Bytes zip = build_zip({entry("projects/p1/project.json", project_text("p1", "One", {})),
                               entry("projects/p1/notes/n-1.md", "# One"),
                               entry("projects/p2/project.json", "{not a project")});
  write_text(ws / "projects/p0/project.json", project_text("p0", "Zero", {}));
  const auto before = tree(ws / "projects");
  EXPECT_EQ(error_text(h.call("import_project", bytes_args(zip))),
            "JSON error: key must be a string at line 1 column 2");
  EXPECT_EQ(tree(ws / "projects"), before);
  // Needed beside the tree comparison, which does not see empty folders: not even the folder p1
  // may have been made.
  EXPECT_FALSE(stdfs::exists(ws / "projects/p1"));
}

TEST_F(Bundles, EmptyWorkspaceGivesAnEmptyArchiveThatImports) {
  // Even a missing projects folder is an export of nothing, not an error.
  stdfs::remove_all(ws / "projects");
  const Bytes zip = export_all(out / "none.zip");
  // An archive without entries is just the ZIP end record, which takes 22 bytes when it has no
  // comment. Importing it succeeds with an empty list.
  EXPECT_EQ(zip.size(), 22u);
  EXPECT_TRUE(entry_names(zip).empty());
  EXPECT_EQ(h.call("import_project", bytes_args(zip)).json, R"({"type":"success","imported":[]})");
}

// Hand-built bundles for the import rules that exports never produce.
TEST_F(Bundles, ImportRulesOnHandBuiltBundles) {
  const std::string p9 = project_text("p9", "Nine", {});
  // Has the other project fields but no `timer_enabled`, to show that a missing flag is rejected
  // rather than given a default.
  const std::string no_timer_flag = R"({"version":1,"id":"p8","title":"T","status":"active","yarn":[],)"
                                    R"("needles":[],"tags":[],"pattern_ids":[],"created_at":"x","updated_at":"y"})";
  // The entry lists cover how a bundle's kind is chosen. A project.json at the root makes it a
  // single project, so an entry such as projects/p7/project.json is then just a file of that
  // project and lands in projects/p9/projects/p7. Names ending in a slash or in /. stand for
  // folders and must not fail the import.
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string reply;  // success JSON, or the error text when `ok` is false
    bool ok;
    std::vector<std::string> written;  // paths below the root that must then exist
  } cases[] = {
      {"root project.json wins over projects/",
       {entry("projects/p7/project.json", project_text("p7", "Seven", {})), entry("project.json", p9),
        entry("notes/a.md", "A")},
       R"({"type":"success","imported":["p9"]})", true,
       {"projects/p9/projects/p7/project.json", "projects/p9/notes/a.md"}},
      {"patterns only", {entry("patterns/pz/meta.json", "{}"), entry("patterns/pz/sub/", "")},
       R"({"type":"success","imported":[]})", true, {"patterns/pz/meta.json", "patterns/pz/sub"}},
      {"stray entries ignored",
       {entry("readme.txt", "hi"), entry("projects/nr/notes/x.md", "x"),
        entry("projects/p6/project.json", project_text("p6", "Six", {})), entry("projects/p6/", "")},
       R"({"type":"success","imported":["p6"]})", true, {"projects/p6/project.json"}},
      {"entries named for a folder itself",
       {entry("project.json", p9), entry(".", ""), entry("notes/.", ""), entry("notes/a.md", "A"),
        entry("patterns/pz/meta.json", "{}"), entry("patterns/pz/.", "")},
       R"({"type":"success","imported":["p9"]})", true, {"projects/p9/notes/a.md", "patterns/pz/meta.json"}},
      {"an all-projects bundle's project folder itself",
       {entry("projects/p6/project.json", project_text("p6", "Six", {})), entry("projects/p6/.", "")},
       R"({"type":"success","imported":["p6"]})", true, {"projects/p6/project.json"}},
      {"project.json directly in projects/", {entry("projects/project.json", p9)},
       "Not found: projects/project.json/project.json not found in archive", false, {}},
      {"missing required field", {entry("project.json", no_timer_flag)}, "JSON error: ", false, {}},
      {"not UTF-8", {entry("project.json", "{\"id\": \"\xff\"}")},
       "IO error: stream did not contain valid UTF-8", false, {}},
      {"unusable id", {entry("project.json", project_text("..", "Up", {}))}, "Not found: ..", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new workspace per case keeps results apart: several cases write p9, and a shared one would
    // answer the later of them with a conflict.
    TempDir root;
    Harness hc;
    hc.choose_workspace(root.path());
    auto r = hc.call("import_project", bytes_args(build_zip(c.entries)));
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
      EXPECT_EQ(r.json, c.reply);
    } else {
      // Compared by its start, so a case can leave out the part of the message that depends on the
      // parser.
      EXPECT_TRUE(error_text(r).starts_with(c.reply)) << error_text(r);
    }
    for (const auto& w : c.written) {
      EXPECT_TRUE(stdfs::exists(root / w)) << w;
    }
    if (!c.ok) {
      // A rejected bundle must not leave even an empty project folder.
      EXPECT_EQ(list_names(root / "projects"), std::vector<std::string>{});
    }
  }
}

TEST_F(Bundles, ImportSourcesAndReadFailures) {
  const Bytes zip = build_zip({entry("project.json", project_text("p5", "Five", {}))});
  std::ofstream(out / "b.zip", std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                                      static_cast<std::streamsize>(zip.size()));
  // Bytes win over a path, which is then not read at all.
  auto r = h.call("import_project", R"({"filePath":"/nonexistent/x.zip",)" + bytes_args(zip).substr(1));
  // The arguments above join two objects: `substr(1)` drops the brace of the second, giving one
  // object with filePath, fileBytes and overwriteIds. The path does not exist, so success shows
  // that the bytes were used.
  EXPECT_EQ(r.json, R"({"type":"success","imported":["p5"]})");

  h.dialogs().dismiss();
  r = h.call("import_project", R"({"overwriteIds":[]})");
  EXPECT_TRUE(r.ok);
  // Dismissing the open dialog is a successful call with a null result, unlike export, where a
  // dismissed dialog is the error "Cancelled".
  EXPECT_EQ(r.json, "null");
  h.dialogs().answer(out / "b.zip");
  // Explicit nulls count as absent, so the dialog is asked. p5 exists since the first call, and
  // the resulting conflict reports the path picked in the dialog.
  r = h.call("import_project", R"({"filePath":null,"fileBytes":null,"overwriteIds":[]})");
  EXPECT_NE(r.json.find(R"("file_path":")" + (out / "b.zip").string()), std::string::npos) << r.json;
  const auto open_calls = h.dialogs().calls();
  EXPECT_EQ(open_calls.back().filters[0].name, "ZIP Archive");

  EXPECT_EQ(error_text(h.call("import_project", path_args(out / "missing.zip"))),
            "IO error: No such file or directory (os error 2)");
  EXPECT_EQ(error_text(h.call("import_project", bytes_args(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'}))),
            "ZIP error: Not a zip archive");
}

// Archives built to write outside the workspace or to exhaust it: nothing lands outside
// projects/ and patterns/, and each case skips or fails as it should.
TEST_F(Bundles, HostileArchives) {
  const std::string proj = project_text("victim", "Victim", {});
  // 8u << 20 is 8,388,608 bytes of a single letter, which deflates to very little.
  const std::string bomb(8u << 20, 'z');
  RawEntry bomb_entry = entry("notes/bomb.md", bomb, 8, raw_deflate(bomb, 9));
  // The entry now declares 1000 bytes while its data inflates to over eight million. Import has to
  // stop on the mismatch instead of trusting the header.
  bomb_entry.size = 1000;
  RawEntry encrypted = entry("notes/secret.md", "secret");
  // Bit 0 of a ZIP entry's flags marks it as encrypted; the data itself is left plain, as the flag
  // alone must be enough to refuse it.
  encrypted.flags = 1;
  const Bytes good = build_zip({entry("project.json", proj), entry("notes/a.md", "A")});

  struct Case {
    const char* what;
    Bytes zip;
    std::string error;  // "" when the import succeeds (hostile entries skipped), else its start
    // Prepares links in the workspace before the import; an empty function means there is nothing
    // to prepare. In the table, the names with an embedded NUL are given explicit lengths (26 and
    // 14), since a plain literal would be cut at the NUL and test a different name.
    std::function<void(const stdfs::path& root, const stdfs::path& outside)> setup;
  } cases[] = {
      {"zip-slip and absolute names",
       build_zip({entry("project.json", proj), entry("../evil.txt", "x"), entry("notes/../../../evil.txt", "x"),
                  entry("/tmp/evil-abs.txt", "x"), entry("patterns/../evil.txt", "x"),
                  entry("patterns/pq/../../evil.txt", "x"), entry("patterns/../../evil.txt", "x"),
                  entry("notes/ok.md", "ok")}),
       "", {}},
      {"NUL, backslash and unusable pattern ids",
       build_zip({entry("project.json", proj), entry(std::string("notes/a\0/../../../evil.txt", 26), "x"),
                  entry(std::string("notes/evil\0.md", 14), "x"),
                  entry("notes\\..\\..\\evil.txt", "x"), entry("patterns/./evil.txt", "x"),
                  entry("patterns/..\\x/evil.txt", "x"), entry("notes/ok.md", "ok")}),
       "", {}},
      {"symlinked folder inside the project",
       build_zip({entry("project.json", proj), entry("notes/evil.txt", "x"), entry("timer.json", "{}")}),
       "IO error: cannot import notes/evil.txt: ",
       [](const stdfs::path& root, const stdfs::path& outside) {
         stdfs::create_directories(root / "projects/victim");
         // Writing notes/evil.txt through this link would land in `outside`. A failed ASSERT here
         // leaves just the lambda, and the test body goes on.
         ASSERT_EQ(::symlink(outside.c_str(), (root / "projects/victim/notes").c_str()), 0);
       }},
      {"symlinked file target",
       build_zip({entry("project.json", proj), entry("counters.json", "{\"evil\":1}")}),
       "IO error: cannot import counters.json: ",
       [](const stdfs::path& root, const stdfs::path& outside) {
         stdfs::create_directories(root / "projects/victim");
         write_text(outside / "keep.txt", "outside");
         // Here the final file is the link: opening it for writing would replace the content of
         // keep.txt, which the comparison of `outside` would reveal.
         ASSERT_EQ(::symlink((outside / "keep.txt").c_str(), (root / "projects/victim/counters.json").c_str()), 0);
       }},
      {"dangling pattern folder link",
       build_zip({entry("project.json", proj), entry("patterns/pl/evil.txt", "x")}),
       "IO error: cannot import patterns/pl/evil.txt: ",
       [](const stdfs::path& root, const stdfs::path& outside) {
         // The link's target does not exist, so a check for an existing pattern could take the
         // name as free and creating the folder could make the target. The later test for
         // made-by-import covers exactly that.
         ASSERT_EQ(::symlink((outside / "made-by-import").c_str(), (root / "patterns/pl").c_str()), 0);
       }},
      {"size bomb", build_zip({entry("project.json", proj), bomb_entry}),
       "ZIP error: entry is larger than its declared size", {}},
      {"encrypted entry", build_zip({entry("project.json", proj), encrypted}),
       "ZIP error: Encryption method not supported", {}},
      {"truncated archive", Bytes(good.begin(), good.end() - 10), "ZIP error: ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root, outside;
    Harness hc;
    hc.choose_workspace(root.path());
    // Runs after the workspace is chosen, because one setup puts its link into patterns/ without
    // creating that folder, and before the snapshot, because another writes keep.txt into
    // `outside`.
    if (c.setup) c.setup(root.path(), outside.path());
    const auto outside_before = tree(outside.path());
    // The id is allowed in advance, so no case can end in a mere conflict reply before its entries
    // are handled.
    auto r = hc.call("import_project", bytes_args(c.zip, R"(["victim"])"));
    if (c.error.empty()) {
      EXPECT_EQ(r.json, R"({"type":"success","imported":["victim"]})");
    } else {
      EXPECT_TRUE(error_text(r).starts_with(c.error)) << error_text(r);
    }
    EXPECT_EQ(tree(outside.path()), outside_before);
    // Checked on its own because a tree comparison would miss an empty folder made through the
    // link.
    EXPECT_FALSE(stdfs::exists(outside / "made-by-import"));
    EXPECT_FALSE(stdfs::exists("/tmp/evil-abs.txt"));
    // Catches entries that climb out of the project but stay in the workspace:
    // notes/../../../evil.txt, taken from projects/victim, would resolve to evil.txt in the root.
    for (const auto& name : list_names(root.path()))
      EXPECT_TRUE(name == "projects" || name == "patterns" || name == "workspace.json") << name;
    // Folder links are not followed here, so `rel` lists names inside the workspace itself.
    for (const auto& [rel, content] : tree(root.path())) {
      EXPECT_EQ(rel.find("evil"), std::string::npos) << rel;
      EXPECT_EQ(rel.find(".part"), std::string::npos) << rel;  // no stray partial files
    }
  }
}

// Users who keep projects/ or patterns/ in a synced folder link it into the workspace: the import
// follows those two links like every other command and writes every record through them.
TEST(BundleImport, FollowsLinkedProjectsAndPatternsFolders) {
  const Bytes zip = build_zip({entry("project.json", project_text("p1", "Linked", {"pa"})),
                               entry("counters.json", R"({"version": 1})"),
                               entry("notes/n-1.md", "# Gauge"), entry("patterns/pa/meta.json", "{}"),
                               entry("patterns/pa/chart.pdf", "%PDF")});
  // Each link is tried alone and then both together, so a fault with one is not hidden by the
  // other.
  const std::vector<std::vector<std::string>> linked = {{"projects"}, {"patterns"}, {"projects", "patterns"}};
  for (const auto& names : linked) {
    SCOPED_TRACE(names.size() == 2 ? "both" : names[0]);
    TempDir root, synced;
    for (const auto& name : names) {
      stdfs::create_directories(synced / name);
      // The links are in place before the workspace is chosen, so choosing it meets them as
      // existing folders. This is why the test uses its own harness instead of the fixture.
      ASSERT_EQ(::symlink((synced / name).c_str(), (root / name).c_str()), 0);
    }
    Harness h;
    h.choose_workspace(root.path());
    EXPECT_EQ(h.call("import_project", bytes_args(zip)).json, R"({"type":"success","imported":["p1"]})");
    for (const char* rel : {"projects/p1/project.json", "projects/p1/counters.json",
                            "projects/p1/notes/n-1.md", "patterns/pa/meta.json", "patterns/pa/chart.pdf"}) {
      EXPECT_TRUE(stdfs::is_regular_file(root / rel)) << rel;
    }
    // Files must have arrived at the link's target. The check through `root` alone would also pass
    // if the import had replaced the link with a real folder.
    for (const auto& name : names) EXPECT_FALSE(list_names(synced / name).empty()) << name;
    // Reads the project back with another command, which shows that the imported record is usable
    // through the link and not merely present.
    const auto project = h.ok("get_project", R"({"projectId":"p1"})");
    const auto* title = project.find("title");
    ASSERT_TRUE(title && title->as_string());
    EXPECT_EQ(*title->as_string(), "Linked");
  }
}

}  // namespace
