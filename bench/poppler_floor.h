#pragma once
// The render floors' common work: one page drawn by Poppler straight into a cairo surface and
// encoded to JPEG in memory, the document opened for the page as the render does.

#include <benchmark/benchmark.h>
#include <poppler.h>
#include <turbojpeg.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "poppler_page_jpeg.h"

namespace purlwick_bench {

inline void poppler_jpeg_page(const std::string& uri, int page_index, float scale, tjhandle tj) {
  PopplerDocument* doc = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
  PopplerPage* page = poppler_document_get_page(doc, page_index);
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  const int width = static_cast<int>(std::lround(w * scale * 96 / 72));
  benchmark::DoNotOptimize(poppler_page_jpeg(page, width, tj));
  g_object_unref(page);
  g_object_unref(doc);
}

// The floor of rendering `count` pages from the first: each iteration draws them all, one
// document opening a page.
inline void poppler_jpeg_floor(benchmark::State& st, const std::filesystem::path& pdf, int count, float scale) {
  const std::string uri = "file://" + pdf.string();
  tjhandle tj = tjInitCompress();
  for (auto _ : st) {
    for (int page = 0; page < count; ++page) poppler_jpeg_page(uri, page, scale, tj);
  }
  tjDestroy(tj);
}

}  // namespace purlwick_bench
