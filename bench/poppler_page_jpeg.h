#ifndef PURLWICK_BENCH_POPPLER_PAGE_JPEG_H
#define PURLWICK_BENCH_POPPLER_PAGE_JPEG_H
/* The work of every render floor, shared by the C++ benchmarks and the C window tool so that
 * they measure the same thing: one page drawn by Poppler straight into a cairo surface of the
 * given pixel width, on white, and encoded to JPEG in memory as the page renderer does.
 * Answers the JPEG's size in bytes. */
#include <cairo.h>
#include <math.h>
#include <poppler.h>
#include <turbojpeg.h>

static inline unsigned long poppler_page_jpeg(PopplerPage* page, int width, tjhandle tj) {
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);
  int height = (int)lround(h * width / w);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, width / w, height / h);
  poppler_page_render(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  unsigned char* jpeg = NULL;
  unsigned long size = 0;
  tjCompress2(tj, cairo_image_surface_get_data(surface), width, cairo_image_surface_get_stride(surface),
              height, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 75, 0);
  tjFree(jpeg);
  cairo_surface_destroy(surface);
  return size;
}

#endif
