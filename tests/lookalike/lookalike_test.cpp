// Our libpdfium.so in a process that loaded another libpoppler-glib.so.8 before it: lines with a
// dash cairo refuses are still drawn solid, by the poppler-glib that draws our pages.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "patterns/pdf_fixtures.h"
#include "support/harness.h"

namespace {

using namespace purlwick_test;
using namespace pattern_fixtures;

std::vector<std::string> loaded_poppler_glibs() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (std::strstr(info->dlpi_name, "/libpoppler-glib.so") != nullptr) {
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &names);
  return names;
}

TEST(LookalikePopplerGlib, PagesWithAZeroDashAreStillDrawn) {
  // Loaded first, and visible to every later lookup.
  void* lookalike = dlopen(PWK_TEST_LOOKALIKE, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(lookalike, nullptr) << dlerror();
  ASSERT_EQ(loaded_poppler_glibs(), std::vector<std::string>{PWK_TEST_LOOKALIKE});

  TempDir ws;
  Harness h;
  h.choose_workspace(ws.path());
  h.app().set_resource_dir(stdfs::path(PWK_TEST_PDFIUM_DIR));
  const std::string red = "1 0 0 rg 0 0 612 792 re f";
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"drawing after [0 0] 0 d", "[0 0] 0 d " + red},
      {"stroked with [0] 0 d", "[0] 0 d 1 0 0 RG 800 w 0 396 m 612 396 l S"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = "dash" + std::to_string(n++);
    write_bytes(ws / "patterns" / id / "p.pdf", letter_page_with_content(c.content));
    write_text(ws / "patterns" / id / "meta.json", pattern_meta_json(id, "p.pdf", "pdf"));
    const json::Value v = h.ok("render_pdf_page", R"({"patternId":")" + id + R"(","page":0,"scale":1})");
    ASSERT_TRUE(v.as_string());
    const auto img = decode_jpeg(from_data_uri(*v.as_string()));
    ASSERT_TRUE(img);
    for (const auto& [x, y] : {std::pair{10, 10}, {408, 528}, {805, 1045}}) {
      const auto px = img->at(x, y);
      EXPECT_TRUE(near(px, 255, 0, 0)) << x << "," << y << " is " << px.r << " " << px.g << " " << px.b;
    }
  }
  // The real one came with our library, after the lookalike.
  const auto names = loaded_poppler_glibs();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], PWK_TEST_LOOKALIKE);
}

}  // namespace
