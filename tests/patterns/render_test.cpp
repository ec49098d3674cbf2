// PDF page rendering into the page cache, through the dispatcher, with our libpdfium.so.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "commands/pdf_render.h"
#include "pdf_fixtures.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using namespace pattern_fixtures;

// Renders PDF pages through the render_pdf_page command and compares the data URI it answers with
// the JPEG left in the pattern's _cache folder. The fixture gives a test its own workspace and
// points the app at a working Pdfium; the test then writes a PDF and its meta.json, renders, and
// looks at the reply, the cached names and single pixels. The requested scale is reduced to a key
// that becomes part of the cache name, so an earlier render decides what a later one returns.
// Swapping the resource folder during a test separates cached answers from fresh ones. The
// PageSizing tests check the arithmetic alone, and the last tests run this binary again as a child
// process.
const std::string kPdfiumMissing =
    "Not found: pdfium not found \xE2\x80\x94 run scripts/download-pdfium.sh and rebuild";
// Copies the file's characters into a byte vector, the form in which from_data_uri's result can be
// compared and decode_jpeg can read it.
std::vector<std::uint8_t> file_bytes(const stdfs::path& p) {
  const std::string s = read_text(p);
  return {s.begin(), s.end()};
}

TEST(PageSizing, ScaleKeysWidthsAndCacheNames) {
  namespace pat = purlwick_lib::commands::patterns;
  // The key is ten times the scale with the fraction cut off, not rounded: 1.25 gives 12.5 and so
  // 12, 0.75 gives 7. Negative scales and NAN end at 0, and values too large for 32 bits stop at
  // 4294967295 instead of wrapping.
  const struct {
    float scale;
    std::uint32_t key;
  } keys[] = {{1.0f, 10}, {1.5f, 15}, {1.25f, 12}, {0.75f, 7}, {1.05f, 10}, {1.15f, 11},
              {0.05f, 0}, {0.0f, 0}, {-3.0f, 0}, {NAN, 0}, {1e10f, 4294967295u}, {INFINITY, 4294967295u}};
  for (const auto& k : keys) EXPECT_EQ(pat::scale_key(k.scale), k.key) << k.scale;

  // Points become pixels at 96 dpi, so the width is points * 96 / 72 * scale with the fraction
  // dropped: 595 at scale 1 is 793.33 and gives 793, 612 at 1.05 is 856.8 and gives 856. The range
  // ends are held as they are for the keys.
  const struct {
    float page_width, scale;
    std::uint32_t width;
  } widths[] = {{612, 1.0f, 816}, {612, 1.5f, 1224}, {595, 1.0f, 793}, {612, 1.05f, 856},
                {595, 1.5f, 1190}, {612, 0.0f, 0}, {612, -1.0f, 0}, {612, 1e30f, 4294967295u}};
  for (const auto& w : widths) EXPECT_EQ(pat::target_width(w.page_width, w.scale), w.width) << w.scale;

  EXPECT_EQ(pat::cache_file_name(0, 10), "p0-s10.jpg");
  EXPECT_EQ(pat::cache_file_name(3, 15), "p3-s15.jpg");
  // The largest page number has to print as unsigned; a signed conversion would put "-1" into the
  // name.
  EXPECT_EQ(pat::cache_file_name(4294967295u, 0), "p4294967295-s0.jpg");
}

class RenderPdfPage : public ::testing::Test {
 protected:
  void SetUp() override {
    h.choose_workspace(ws.path());
    h.app().set_resource_dir(stdfs::path(PWK_TEST_PDFIUM_DIR));
    // The folder exists but holds no library, so a lookup there fails because the file is absent,
    // not because the folder is.
    stdfs::create_directories(no_library);
  }

  // A pattern folder holding `file` as a PDF drawn from `pages`.
  void put_pdf_pattern(const std::string& id, const std::vector<TestPage>& pages,
                       const std::string& file = "pattern.pdf") {
    make_pdf(ws / "patterns" / id / file, pages);
    put_meta(id, file, "pdf");
  }
  // Separate from put_pdf_pattern so that a test can describe a file that is absent, of another
  // type, or written by the test itself.
  void put_meta(const std::string& id, const std::string& file, const std::string& type) {
    write_text(ws / "patterns" / id / "meta.json", pattern_meta_json(id, file, type));
  }
  stdfs::path cache(const std::string& id) { return ws / "patterns" / id / "_cache"; }

  static std::string args(const std::string& id, std::int64_t page, const std::string& scale) {
    // The page goes out as an unsigned 32-bit number, so -1 is sent as 4294967295. The scale is
    // pasted in as raw JSON text, which keeps its digits exactly as the test wrote them.
    const auto page_no = static_cast<std::uint32_t>(page);
    return R"({"patternId":")" + id + R"(","page":)" + std::to_string(page_no) + R"(,"scale":)" + scale + "}";
  }
  // For commands that should succeed. An answer that is not a string becomes an empty string,
  // which then fails the caller's comparison or decoding.
  std::string render(const std::string& id, int page, const std::string& scale) {
    const json::Value v = h.ok("render_pdf_page", args(id, page, scale));
    return v.as_string() ? *v.as_string() : std::string();
  }

  TempDir ws;
  TempDir elsewhere;
  // Its initialiser reads elsewhere, so it must stay declared after it. h comes last and is
  // therefore destroyed first, while the directories it was given still exist as objects.
  stdfs::path no_library = elsewhere / "no-library";
  Harness h;
};

TEST(PageSizing, BitmapsBeyondAQuarterOfTheMemoryAreRefused) {
  namespace pat = purlwick_lib::commands::patterns;
  // A pixel takes four bytes. 32768 x 32768 is 4 GiB, exactly a quarter of 16 GiB, and still fits;
  // one more row adds 131072 bytes and does not. At the largest sizes the byte count exceeds 64
  // bits, so a plain product would wrap and could look small enough.
  constexpr std::uint64_t kGiB = 1ull << 30;
  const struct {
    std::uint32_t w, h;
    std::uint64_t memory;
    bool fits;
  } cases[] = {
      {816, 1056, 1 * kGiB, true},           // a Letter page at scale 1
      {33456, 43296, 8 * kGiB, false},       // the same page at scale 41: 5.8 GB
      {33456, 43296, 32 * kGiB, true},
      {32768, 32768, 16 * kGiB, true},       // exactly a quarter
      {32768, 32769, 16 * kGiB, false},
      {4294967295u, 4294967295u, ~0ull, false},  // no wrap-around at the largest sizes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pat::bitmap_fits_memory(c.w, c.h, c.memory), c.fits) << c.w << "x" << c.h;
  }
}

TEST_F(RenderPdfPage, LetterPageAtScaleOneIsCachedAsJpegWithTheShapeInPlace) {
  put_pdf_pattern("letter", {letter_with_red_square()});
  const std::string uri = render("letter", 0, "1");

  EXPECT_EQ(list_names(cache("letter")), std::vector<std::string>{"p0-s10.jpg"});
  const auto bytes = from_data_uri(uri);
  // The reply must carry the cached file byte for byte, so the first answer and later ones from
  // the cache cannot differ.
  EXPECT_EQ(bytes, file_bytes(cache("letter") / "p0-s10.jpg"));
  const auto img = decode_jpeg(bytes);
  ASSERT_TRUE(img);
  // A Letter page is 612 x 792 pt, and 96 / 72 turns that into 816 x 1056 px.
  EXPECT_EQ(img->width, 816);
  EXPECT_EQ(img->height, 1056);
  // The square spans 96..288 px at 96 dpi.
  const struct {
    int x, y;
    int r, g, b;
  } probes[] = {
      {192, 192, 255, 0, 0}, {100, 100, 255, 0, 0}, {284, 284, 255, 0, 0},
      {80, 80, 255, 255, 255}, {300, 192, 255, 255, 255}, {192, 300, 255, 255, 255},
      {700, 1000, 255, 255, 255},
  };
  for (const auto& p : probes) {
    const auto px = img->at(p.x, p.y);
    EXPECT_TRUE(near(px, p.r, p.g, p.b)) << p.x << "," << p.y << " is " << px.r << " " << px.g << " " << px.b;
  }
}

TEST_F(RenderPdfPage, CachedPagesAreServedWithoutPdfium) {
  put_pdf_pattern("p", {letter_with_red_square(), letter_with_red_square()});
  const std::string first = render("p", 1, "1");
  // From here on a render that needs Pdfium has to fail, although one has already succeeded in
  // this process. An answer that still arrives can only come from the cache.
  h.app().set_resource_dir(no_library);

  const struct {
    const char* scale;
    bool same_as_first;
  } cases[] = {
      {"1", true},
      {"1.05", true},   // key 10 as well
      {"1.09", true},
      {"1.1", false},   // key 11: needs Pdfium, which is gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    if (c.same_as_first) {
      EXPECT_EQ(render("p", 1, c.scale), first);
    } else {
      EXPECT_EQ(h.err("render_pdf_page", args("p", 1, c.scale)), kPdfiumMissing);
    }
  }
}

TEST_F(RenderPdfPage, ScaleKeysShareImagesInEitherOrder) {
  put_pdf_pattern("p", {letter_with_red_square()});
  // The first render under a key fixes the picture for that key. Scale 1 alone would give 816 px,
  // but here it gets the 856 px image that was drawn for 1.05.
  const auto img = decode_jpeg(from_data_uri(render("p", 0, "1.05")));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 856);  // rendered for 1.05
  EXPECT_EQ(render("p", 0, "1"), render("p", 0, "1.05"));
  EXPECT_EQ(list_names(cache("p")), std::vector<std::string>{"p0-s10.jpg"});

  // Key 15 has its own file, so the page is drawn anew: 612 * 96 / 72 * 1.5 = 1224 wide and 1584
  // high, with the key 10 file left beside it.
  const auto big = decode_jpeg(from_data_uri(render("p", 0, "1.5")));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 1224);
  EXPECT_EQ(big->height, 1584);
  EXPECT_EQ(list_names(cache("p")), (std::vector<std::string>{"p0-s10.jpg", "p0-s15.jpg"}));
}

TEST_F(RenderPdfPage, RefusedPagesAndScales) {
  put_pdf_pattern("p", {letter_with_red_square(), letter_with_red_square()});
  const struct {
    int page;
    const char* scale;
    const char* error_prefix;
  } cases[] = {
      {2, "1", "Not found: page 2: "},  // page numbers count from 0
      {7, "1", "Not found: page 7: "},
      {-1, "1", "Not found: page 4294967295: "},  // the largest page number, not a negative one
      {0, "0", "Not found: render: "},
      {0, "-2", "Not found: render: "},
      {0, "100", "Not found: render: "},  // 81600 px: more than a JPEG can hold
      {0, "41", "Not found: render: "},   // 33456 x 43296 px, 5.8 GB: refused before allocating
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " @ " + c.scale);
    const std::string e = h.err("render_pdf_page", args("p", c.page, c.scale));
    // rfind with start position 0 can match only at the very beginning, which makes this a "starts
    // with" test. The rest of the message is left open but printed on failure.
    EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << e;
  }
  // A refused request still creates the cache folder, but must leave no file in it, neither a
  // finished image nor a partial one.
  EXPECT_TRUE(stdfs::is_directory(cache("p")));
  EXPECT_EQ(list_names(cache("p")), std::vector<std::string>{});

  // A scale below a tenth renders under key 0, which scale 0 then finds in the cache.
  const std::string tiny = render("p", 0, "0.05");
  EXPECT_EQ(list_names(cache("p")), std::vector<std::string>{"p0-s0.jpg"});
  // 612 * 96 / 72 * 0.05 is 40.8, cut to 40.
  EXPECT_EQ(decode_jpeg(from_data_uri(tiny))->width, 40);
  // Scale 0 was refused in the table above because nothing was cached under key 0. The order
  // matters: were the tiny image rendered first, that row would succeed.
  EXPECT_EQ(render("p", 0, "0"), tiny);
}

TEST_F(RenderPdfPage, FailuresBeforeRendering) {
  put_pdf_pattern("pdf", {letter_with_red_square()});
  write_text(ws / "patterns" / "img" / "photo.png", "\x89PNG\r\n\x1a\n");
  put_meta("img", "photo.png", "image");
  put_meta("nofile", "gone.pdf", "pdf");
  write_text(ws / "patterns" / "badmeta" / "meta.json", "[]");
  // The path leads to the PDF written above, which does exist, so the refusal comes from leaving
  // the pattern's own folder and not from a missing file.
  put_meta("escape", "../pdf/pattern.pdf", "pdf");
  write_text(ws / "patterns" / "cachefile" / "_cache", "a file where the folder goes");
  // x.pdf is never written. The expected "IO error: " rather than "Not found: pdf: " shows that
  // the cache folder is created before the PDF is opened.
  put_meta("cachefile", "x.pdf", "pdf");

  const struct {
    std::string id;
    std::optional<stdfs::path> resource_dir;
    std::string error_prefix;
  } cases[] = {
      {"img", PWK_TEST_PDFIUM_DIR, "Not found: pdf: "},
      {"nofile", PWK_TEST_PDFIUM_DIR, "Not found: pdf: "},
      {"missing", PWK_TEST_PDFIUM_DIR, "IO error: "},
      {"badmeta", PWK_TEST_PDFIUM_DIR, "JSON error: invalid length 0"},
      {"escape", PWK_TEST_PDFIUM_DIR, "Not found: ../pdf/pattern.pdf"},
      {"cachefile", PWK_TEST_PDFIUM_DIR, "IO error: "},
      {"a/b", PWK_TEST_PDFIUM_DIR, "Not found: a/b"},
      {"pdf", no_library, kPdfiumMissing},
      {"pdf", std::nullopt, kPdfiumMissing},  // no resource folder: the system loader alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Set on each pass, since the last rows take the library away.
    h.app().set_resource_dir(c.resource_dir);
    const std::string e = h.err("render_pdf_page", args(c.id, 0, "1"));
    EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << e;
  }
  EXPECT_EQ(list_names(cache("pdf")), std::vector<std::string>{});
}

TEST_F(RenderPdfPage, PageSizesWithoutAnImage) {
  // At scale 1 a point is 4/3 px, so 90000 pt comes to 120000 px, and a side of zero leaves no
  // pixels at all. The failure must come back as an error and not as an empty image.
  const struct {
    const char* box;
    const char* error_prefix;
  } cases[] = {
      {"0 0 0 100", "Not found: render: "},
      {"0 0 100 0", "Not found: render: "},
      {"0 0 100 90000", "Not found: render: "},  // taller than a JPEG can be
      // 33333 x 13 pixels: wider than cairo draws, so no picture to cache (once cached blank)
      {"0 0 25000 10", "Not found: render: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    // A new pattern for each box keeps one row's cache from answering for the next.
    const std::string id = "box" + std::to_string(n++);
    write_bytes(ws / "patterns" / id / "p.pdf", page_with_media_box(c.box));
    put_meta(id, "p.pdf", "pdf");
    const std::string e = h.err("render_pdf_page", args(id, 0, "1"));
    EXPECT_EQ(e.rfind(c.error_prefix, 0), 0u) << e;
    EXPECT_EQ(list_names(cache(id)), std::vector<std::string>{});
  }
}

TEST_F(RenderPdfPage, UnloadableLibraryInResourcesIsPassedOver) {
  put_pdf_pattern("p", {letter_with_red_square()});
  // The file has the name the lookup wants but cannot be loaded, which differs from the empty
  // no_library folder: finding the file must not end the search.
  const stdfs::path bogus = elsewhere / "bogus";
  write_text(bogus / "libpdfium.so", "not a shared library");
  h.app().set_resource_dir(bogus);
  // Nothing else on the loader's path provides it, so the fixed text comes back.
  EXPECT_EQ(h.err("render_pdf_page", args("p", 0, "1")), kPdfiumMissing);
}

TEST_F(RenderPdfPage, AnyFileAtTheCachePathIsServedUnchanged) {
  put_pdf_pattern("p", {letter_with_red_square()});
  // Scale 1.25 has key 12, so this name is a cache hit. The content is passed on without being
  // checked as a JPEG: the expected text is "whatever" in base64.
  write_text(cache("p") / "p0-s12.jpg", "whatever");
  EXPECT_EQ(render("p", 0, "1.25"), kJpegPrefix + "d2hhdGV2ZXI=");
}

TEST_F(RenderPdfPage, FormFieldsAreDrawn) {
  write_bytes(ws / "patterns" / "form" / "form.pdf", form_pdf_bytes());
  put_meta("form", "form.pdf", "pdf");
  // At 0.75 the 4/3 px per point cancels out, so page points and pixels have the same numbers.
  const auto img = decode_jpeg(from_data_uri(render("form", 0, "0.75")));  // 200 pt -> 200 px
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 200);
  EXPECT_TRUE(near(img->at(100, 100), 0, 255, 0));
  EXPECT_TRUE(near(img->at(20, 20), 255, 255, 255));
}

// A dash pattern cairo refuses (all zero, or negative) is the page's fault, not the draw's: the
// page is drawn, and lines with that dash are drawn solid.
TEST_F(RenderPdfPage, PagesWithADashCairoRefusesAreDrawn) {
  const std::string red = "1 0 0 rg 0 0 612 792 re f ";
  // A red line as wide as the page is tall, across it.
  const std::string stroke = " 1 0 0 RG 800 w 0 396 m 612 396 l S";
  const struct {
    const char* label;
    std::string content, resources;
  } cases[] = {
      {"[0] 0 d", red + "[0] 0 d", "<< >>"},
      {"[0 0] 0 d", red + "[0 0] 0 d", "<< >>"},
      {"[2 -1] 0 d", red + "[2 -1] 0 d", "<< >>"},
      {"ExtGState /D [[0 0] 0]", red + "/G gs", "<< /ExtGState << /G << /D [[0 0] 0] >> >> >>"},
      {"drawing after the dash", "[0 0] 0 d " + red, "<< >>"},
      {"stroked with [0] 0 d", "[0] 0 d" + stroke, "<< >>"},
      {"stroked with [2 -1] 0 d", "[2 -1] 0 d" + stroke, "<< >>"},
      {"stroked with the ExtGState's", "/G gs" + stroke, "<< /ExtGState << /G << /D [[0 0] 0] >> >> >>"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = "dash" + std::to_string(n++);
    write_bytes(ws / "patterns" / id / "p.pdf", letter_page_with_content(c.content, c.resources));
    put_meta(id, "p.pdf", "pdf");
    // Uses call instead of render so that a failed reply is recorded with its text and the
    // remaining dash patterns still run.
    const shell::Reply reply = h.call("render_pdf_page", args(id, 0, "1"));
    const auto v = json::parse(reply.json);
    if (!reply.ok || !v || !v->as_string()) {
      ADD_FAILURE() << reply.json;
      continue;
    }
    const auto img = decode_jpeg(from_data_uri(*v->as_string()));
    ASSERT_TRUE(img);
    // Near the top left corner, the centre, and near the bottom right corner of the 816 x 1056
    // image. A page left partly white would miss at least one of them if it lost a corner or the
    // middle.
    for (const auto& [x, y] : {std::pair{10, 10}, {408, 528}, {805, 1045}}) {
      const auto px = img->at(x, y);
      EXPECT_TRUE(near(px, 255, 0, 0)) << x << "," << y << " is " << px.r << " " << px.g << " " << px.b;
    }
    EXPECT_EQ(list_names(cache(id)), std::vector<std::string>{"p0-s10.jpg"});
  }
}

TEST_F(RenderPdfPage, ConcurrentRendersAllSucceedWithTheSamePicture) {
  put_pdf_pattern("p", {letter_with_red_square(), {kA4W, kA4H, {{0, 0, 100, 100, 0, 0, 1}}}});
  // Sized before the threads start: each thread writes only its own element, and the vector never
  // reallocates under them.
  std::vector<shell::Reply> replies(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it. i % 2 sends four requests to
    // each page, so threads compete both for the same cache file and for different ones.
    threads.emplace_back([&, i] { replies[i] = h.call("render_pdf_page", args("p", i % 2, "1")); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(replies[i].ok) << replies[i].json;
    const auto v = json::parse(replies[i].json);
    ASSERT_TRUE(v && v->as_string());
    EXPECT_EQ(from_data_uri(*v->as_string()),
              file_bytes(cache("p") / ("p" + std::to_string(i % 2) + "-s10.jpg")));
  }
  // Every reply of one page carries the one cached file; no temporaries are left behind.
  EXPECT_EQ(list_names(cache("p")), (std::vector<std::string>{"p0-s10.jpg", "p1-s10.jpg"}));
  for (int page : {0, 1}) {
    const auto img = decode_jpeg(file_bytes(cache("p") / ("p" + std::to_string(page) + "-s10.jpg")));
    ASSERT_TRUE(img);
    // The Letter and A4 widths differ, so a picture stored under the other page's name would show.
    EXPECT_EQ(img->width, page == 0 ? 816 : 793);
  }
}

}  // namespace

namespace {

// Runs only as the child process started by the test below, with our library on the loader's
// search path.
TEST(PdfiumLoaderPath, ChildRendersWithTheLibraryTheLoaderFinds) {
  // An ordinary run of the whole binary has no such variable and skips this test.
  if (std::getenv("PWK_LOADER_PATH_CHILD") == nullptr) GTEST_SKIP() << "child process only";
  TempDir ws;
  TempDir bogus;
  Harness h;
  h.choose_workspace(ws.path());
  make_pdf(ws / "patterns" / "p" / "p.pdf", {letter_with_red_square()});
  write_text(ws / "patterns" / "p" / "meta.json", pattern_meta_json("p", "p.pdf", "pdf"));
  write_text(bogus / "libpdfium.so", "not a shared library");
  // The resource folder offers only an unloadable file, so a successful render has to use the
  // library from LD_LIBRARY_PATH.
  h.app().set_resource_dir(bogus.path());
  const json::Value v = h.ok("render_pdf_page", R"({"patternId":"p","page":0,"scale":1})");
  ASSERT_TRUE(v.as_string());
  EXPECT_EQ(v.as_string()->rfind(kJpegPrefix, 0), 0u);
}

TEST(PdfiumLoaderPath, UnloadableResourceLibraryFallsBackToTheSystemLoader) {
  const stdfs::path self = stdfs::read_symlink("/proc/self/exe");
  // A new process is needed because the loader reads LD_LIBRARY_PATH at program start; setting it
  // in this one would come too late. 2>&1 brings the child's error output into the same pipe for
  // the failure message.
  const std::string cmd = "PWK_LOADER_PATH_CHILD=1 LD_LIBRARY_PATH='" PWK_TEST_PDFIUM_DIR "' '" +
                          self.string() +
                          "' --gtest_filter=PdfiumLoaderPath.ChildRendersWithTheLibraryTheLoaderFinds 2>&1";
  FILE* child = ::popen(cmd.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, child) != nullptr) output += buf;
  const int status = ::pclose(child);
  EXPECT_EQ(status, 0) << output;
  // Exit status 0 is not enough, since a skipped test or a filter that matches nothing also ends
  // with 0.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
