#pragma once
// The render floors' common work: one page drawn by Poppler straight into a cairo surface and
// encoded to JPEG in memory, the document opened for the page as the render does.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <poppler.h>
#include <turbojpeg.h>

#include <cmath>
#include <string>

namespace purlwick_bench {

inline void poppler_jpeg_page(const std::string& uri, int page_index, float scale, tjhandle tj) {
  PopplerDocument* doc = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
  PopplerPage* page = poppler_document_get_page(doc, page_index);
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  const int width = static_cast<int>(std::lround(w * scale * 96 / 72));
  const int height = static_cast<int>(std::lround(h * width / w));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, width / w, height / h);
  poppler_page_render(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, cairo_image_surface_get_data(surface), width,
              cairo_image_surface_get_stride(surface), height, TJPF_BGRX, &jpeg, &size, TJSAMP_420,
              75, 0);
  benchmark::DoNotOptimize(jpeg);
  tjFree(jpeg);
  cairo_surface_destroy(surface);
  g_object_unref(page);
  g_object_unref(doc);
}

}  // namespace purlwick_bench
