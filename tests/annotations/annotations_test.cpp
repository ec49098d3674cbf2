// Annotation page commands through the command handler on a temporary workspace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using namespace purlwick_test;

// Drives get_annotations and save_annotations with JSON text and compares both the answers and the
// files in the project's annotations folder. Each test starts with a new temporary workspace
// holding project p1 and a clock set to this instant. The get and save helpers fold a reply into
// one string, "ok " with the JSON or "err " with the error as JSON, so one comparison covers
// outcome and content. Some tests also plant files by hand to see how stored data is read.
constexpr const char* kNow = "2024-05-01T10:00:00+00:00";

class AnnotationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.choose_workspace(dir.path());
    write_project_record(dir.path(), "p1");
  }
  stdfs::path annotations(const std::string& project = "p1") {
    return dir / "projects" / project / "annotations";
  }
  // The page goes in as bare JSON, so a test can send -1. Pattern and project land between quotes
  // unescaped, so a backslash must already be escaped for JSON by the caller.
  std::string get(const std::string& pattern, const std::string& page,
                  const std::string& project = "p1") {
    shell::Reply r = h.call("get_annotations", R"({"patternId":")" + pattern + R"(","page":)" +
                                                   page + R"(,"projectId":")" + project + "\"}");
    return r.ok ? "ok " + r.json : "err " + purlwick_lib::json::to_compact(purlwick_lib::json::Value(r.error));
  }
  // The annotation is inserted as bare JSON, which lets tests send an object, an array or
  // something malformed in its place.
  std::string save(const std::string& annotation, const std::string& project = "p1") {
    shell::Reply r = h.call("save_annotations",
                            R"({"annotation":)" + annotation + R"(,"projectId":")" + project + "\"}");
    return r.ok ? "ok " + r.json : "err " + purlwick_lib::json::to_compact(purlwick_lib::json::Value(r.error));
  }

  // Declared before the harness and so destroyed after it: the folder and the fixed clock are
  // there for as long as the harness is.
  TempDir dir;
  ScopedClock clock{kNow};
  Harness h;
};

TEST_F(AnnotationsTest, UnsavedPageIsTheDefaultAndWritesNothing) {
  struct Case {
    const char* pattern;
    const char* page;
  };
  // 4294967295 is the largest u32, so the page must not pass through a signed or narrower type.
  // The expected updated_at comes from the fixed clock.
  for (const Case& c : {Case{"pat", "3"}, Case{"p-9", "0"}, Case{"x", "4294967295"}}) {
    EXPECT_EQ(get(c.pattern, c.page), std::string("ok {\"version\":1,\"pattern_id\":\"") +
                                          c.pattern + "\",\"page\":" + c.page +
                                          R"(,"navigation_bars":[],"markup_layer":"[]","updated_at":")" +
                                          kNow + "\"}");
  }
  // Only the project record is there: asking for a page made no annotations folder.
  EXPECT_EQ(list_names(dir / "projects" / "p1"), std::vector<std::string>{"project.json"});
  // A project that isn't there holds no blank page: its file may be wherever its folder went.
  EXPECT_EQ(get("pat", "1", "ghost"), R"(err "Not found: ghost")");
  EXPECT_FALSE(stdfs::exists(dir / "projects" / "ghost"));
}

TEST_F(AnnotationsTest, SavedPageComesBackUnchanged) {
  // An unknown axis, a negative position, an empty colour and markup that is not JSON must all
  // pass through as they are. The first bar leaves out thickness to show the default.
  const std::string sent =
      R"({"version":4,"pattern_id":"pat","page":12,"navigation_bars":[)"
      R"({"id":"b1","axis":"horizontal","position":3,"color":"#ff0000aa","opacity":0.1},)"
      R"({"id":"b2","axis":"whatever","position":-0.5,"color":"","opacity":1e21,"thickness":2.25}],)"
      R"("markup_layer":"not json {\"a\":\n","updated_at":"2000-01-01T00:00:00Z"})";
  EXPECT_EQ(save(sent), "ok null");
  EXPECT_EQ(list_names(annotations()), std::vector<std::string>{"pat-p12.json"});
  // The file is indented while the answer is compact. Numbers take one form in both: 3 becomes
  // 3.0, 1e21 becomes 1e+21 and the missing thickness 6.0. The old updated_at shows that saving
  // does not stamp the current time.
  EXPECT_EQ(read_text(annotations() / "pat-p12.json"), R"({
  "version": 4,
  "pattern_id": "pat",
  "page": 12,
  "navigation_bars": [
    {
      "id": "b1",
      "axis": "horizontal",
      "position": 3.0,
      "color": "#ff0000aa",
      "opacity": 0.1,
      "thickness": 6.0
    },
    {
      "id": "b2",
      "axis": "whatever",
      "position": -0.5,
      "color": "",
      "opacity": 1e+21,
      "thickness": 2.25
    }
  ],
  "markup_layer": "not json {\"a\":\n",
  "updated_at": "2000-01-01T00:00:00Z"
})");
  EXPECT_EQ(get("pat", "12"),
            "ok " R"({"version":4,"pattern_id":"pat","page":12,"navigation_bars":[)"
            R"({"id":"b1","axis":"horizontal","position":3.0,"color":"#ff0000aa","opacity":0.1,"thickness":6.0},)"
            R"({"id":"b2","axis":"whatever","position":-0.5,"color":"","opacity":1e+21,"thickness":2.25}],)"
            R"("markup_layer":"not json {\"a\":\n","updated_at":"2000-01-01T00:00:00Z"})");
}

// The record names its own file; the files other records came from are left alone.
TEST_F(AnnotationsTest, RecordNamesItsFile) {
  // Keys are in the order the answer uses, so one string serves as both request and expected
  // answer.
  auto page = [](const std::string& pattern, const std::string& n, const std::string& markup) {
    return R"({"version":1,"pattern_id":")" + pattern + R"(","page":)" + n +
           R"(,"navigation_bars":[],"markup_layer":")" + markup + R"(","updated_at":"u"})";
  };
  ASSERT_EQ(save(page("a", "0", "first")), "ok null");
  ASSERT_EQ(save(page("a", "4294967295", "last")), "ok null");
  ASSERT_EQ(save(page("b", "7", "moved")), "ok null");
  // File names join pattern_id, "-p" and the page number, up to the largest u32.
  EXPECT_EQ(list_names(annotations()),
            (std::vector<std::string>{"a-p0.json", "a-p4294967295.json", "b-p7.json"}));
  EXPECT_EQ(get("a", "0"), "ok " + page("a", "0", "first"));

  // A file holding another page's record is answered as stored.
  stdfs::copy_file(annotations() / "b-p7.json", annotations() / "a-p1.json");
  // The request picks the file by name, but the pattern and page in the answer come from its
  // content: a-p1.json answers with b and 7.
  EXPECT_EQ(get("a", "1"), "ok " + page("b", "7", "moved"));

  // Saving into a project without an annotations folder makes it.
  write_project_record(dir.path(), "fresh");
  ASSERT_EQ(save(page("a", "2", ""), "fresh"), "ok null");
  EXPECT_EQ(list_names(annotations("fresh")), std::vector<std::string>{"a-p2.json"});

  // The array form, thickness left off.
  ASSERT_EQ(save(R"([1,"c",3,[["i","x",1.5,"red",1]],"[]","u"])"), "ok null");
  // Array values are matched by position, in the bar as well as in the page. The bar's five values
  // stop at opacity, so thickness takes its default of 6.0.
  EXPECT_EQ(get("c", "3"),
            R"(ok {"version":1,"pattern_id":"c","page":3,"navigation_bars":[{"id":"i","axis":"x",)"
            R"("position":1.5,"color":"red","opacity":1.0,"thickness":6.0}],"markup_layer":"[]","updated_at":"u"})");
}

TEST_F(AnnotationsTest, StoredFileReading) {
  // Extra keys are dropped from the answer and vanish at the next save.
  const std::string with_extra =
      R"({"extra":[{"deep":true}],"version":1,"pattern_id":"p","page":1,)"
      R"("navigation_bars":[{"id":"i","axis":"y","position":0,"color":"c","opacity":0,"z":1}],)"
      R"("markup_layer":"[]","updated_at":"u"})";
  write_text(annotations() / "p-p1.json", with_extra);
  // Carries the helper's "ok " prefix; substr(3) cuts it off below to turn the answer into a
  // record that can be saved.
  const std::string answer =
      R"(ok {"version":1,"pattern_id":"p","page":1,"navigation_bars":[{"id":"i","axis":"y",)"
      R"("position":0.0,"color":"c","opacity":0.0,"thickness":6.0}],"markup_layer":"[]","updated_at":"u"})";
  EXPECT_EQ(get("p", "1"), answer);
  // Reading alone must not rewrite the file, even though the answer left keys out.
  EXPECT_EQ(read_text(annotations() / "p-p1.json"), with_extra);
  ASSERT_EQ(save(answer.substr(3)), "ok null");
  EXPECT_EQ(read_text(annotations() / "p-p1.json").find("extra"), std::string::npos);

  // A damaged file fails until the page saves that page again.
  struct Case {
    const char* text;
    const char* want;
  };
  // The columns point at where parsing stopped: 12 is the end of the cut-off text, 39 the last
  // digit of -1, 60 the brace closing the empty bar and 4 the quote that ends "x".
  const Case cases[] = {
      {"{\"version\":1", R"(err "JSON error: EOF while parsing an object at line 1 column 12")"},
      {R"({"version":1,"pattern_id":"p","page":-1})",
       R"(err "JSON error: invalid value: integer `-1`, expected u32 at line 1 column 39")"},
      {R"({"version":1,"pattern_id":"p","page":1,"navigation_bars":[{}],"markup_layer":"","updated_at":""})",
       R"(err "JSON error: missing field `id` at line 1 column 60")"},
      {R"(["x"])", R"(err "JSON error: invalid type: string \"x\", expected i32 at line 1 column 4")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_text(annotations() / "p-p1.json", c.text);
    EXPECT_EQ(get("p", "1"), c.want);
    // A failed read must leave the damaged text in place, not replace it with a blank page.
    EXPECT_EQ(read_text(annotations() / "p-p1.json"), c.text);
  }
  // Saving has to work over the last damaged text, so it cannot depend on parsing the old file.
  ASSERT_EQ(save(answer.substr(3)), "ok null");
  EXPECT_EQ(get("p", "1"), answer);
}

TEST_F(AnnotationsTest, Failures) {
  const std::string good =
      R"({"version":1,"pattern_id":"p","page":1,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})";
  const std::string bad_pattern =
      R"({"version":1,"pattern_id":"..","page":1,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})";
  struct Case {
    std::string got;
    std::string want;
  };
  // The commands run while this array is filled, in the order listed, before the first comparison.
  // Where project and pattern are both bad, the wanted text names the project. The last two
  // records have too few fields and one value too many.
  const Case cases[] = {
      {get("p", "1", ".."), R"(err "Not found: ..")"},
      {get("a/b", "1", "p1"), R"(err "Not found: a/b")"},
      {get("a\\\\b", "1", "bad/"), R"(err "Not found: bad/")"},  // project id first
      {get("", "1"), R"(err "Not found: ")"},
      {save(good, "."), R"(err "Not found: .")"},
      {save(bad_pattern, "p1"), R"(err "Not found: ..")"},
      {save(bad_pattern, ""), R"(err "Not found: ")"},
      {get("p", "-1"),
       R"(err "invalid args `page` for command `get_annotations`: invalid value: integer `-1`, expected u32")"},
      {save(R"({"version":1})"),
       R"(err "invalid args `annotation` for command `save_annotations`: missing field `pattern_id`")"},
      {save(R"([1,"p",1,[],"[]","u",7])"),
       R"(err "invalid args `annotation` for command `save_annotations`: invalid length 7, expected fewer elements in array")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // None of the refused calls may leave a trace: no annotations folder in p1 and no new project
  // folder.
  EXPECT_EQ(list_names(dir / "projects" / "p1"), std::vector<std::string>{"project.json"});
  EXPECT_EQ(list_names(dir / "projects"), std::vector<std::string>{"p1"});

  EXPECT_EQ(h.err("get_annotations", "{}"),
            "invalid args `patternId` for command `get_annotations`: command get_annotations "
            "missing required key patternId");
  EXPECT_EQ(h.err("save_annotations", R"({"annotation":5})"),
            "invalid args `annotation` for command `save_annotations`: invalid type: integer `5`, "
            "expected struct AnnotationPage");

  // Folder and write failures are I/O errors; the stored page survives a failed write.
  write_project_record(dir.path(), "flat");
  // An empty file takes the place of the annotations folder, so the folder cannot be created. Only
  // the start of the error is compared, since the rest depends on the system.
  write_text(annotations("flat"), "");
  EXPECT_TRUE(save(good, "flat").starts_with("err \"IO error: "));
  ASSERT_EQ(save(good), "ok null");
  // A folder with the temporary file's name blocks the write before the stored page is replaced.
  stdfs::create_directories(annotations() / "p-p1.tmp");
  // Cutting three characters removes u"} from the end, so the new record differs from the stored
  // one only in updated_at being "v". Finding no "v" in the file afterwards proves the old page is
  // still there.
  EXPECT_TRUE(save(good.substr(0, good.size() - 3) + "v\"}").starts_with("err \"IO error: "));
  EXPECT_EQ(read_text(annotations() / "p-p1.json").find("\"v\""), std::string::npos);

  // This harness has no workspace chosen. Both ids are bad as well, which shows that the missing
  // workspace is reported ahead of them.
  Harness fresh;
  EXPECT_EQ(fresh.err("get_annotations", R"({"patternId":"..","page":1,"projectId":".."})"),
            "Workspace not configured");
  EXPECT_EQ(fresh.err("save_annotations", R"({"annotation":)" + bad_pattern + R"(,"projectId":".."})"),
            "Workspace not configured");
}

}  // namespace
