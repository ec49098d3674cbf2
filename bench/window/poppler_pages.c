/* The floor of the big-pattern benchmark: Poppler alone drawing pages of a PDF with cairo at a
 * given pixel width and encoding each to JPEG in memory, as the page renderer does.
 *
 *   poppler_pages FILE FIRST COUNT WIDTH
 *
 * Opens the document once, renders pages FIRST..FIRST+COUNT-1 (0-based) and prints one JSON
 * object with the mean milliseconds per page (the opening shared out) and what opening took. */
#include <cairo.h>
#include <math.h>
#include <poppler.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <turbojpeg.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: poppler_pages FILE FIRST COUNT WIDTH\n");
    return 2;
  }
  int first = atoi(argv[2]), count = atoi(argv[3]), width = atoi(argv[4]);
  char* uri = g_filename_to_uri(argv[1], NULL, NULL);
  double start = now_ms();
  PopplerDocument* doc = uri ? poppler_document_new_from_file(uri, NULL, NULL) : NULL;
  g_free(uri);
  double open_ms = now_ms() - start;
  if (!doc || width <= 0) {
    fprintf(stderr, "poppler_pages: cannot open %s\n", argv[1]);
    return 1;
  }
  tjhandle tj = tjInitCompress();
  unsigned long total_bytes = 0;
  for (int i = first; i < first + count; ++i) {
    PopplerPage* page = poppler_document_get_page(doc, i);
    if (!page) break;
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
    tjCompress2(tj, cairo_image_surface_get_data(surface), width, cairo_image_surface_get_stride(surface), height,
                TJPF_BGRX, &jpeg, &size, TJSAMP_420, 75, 0);
    total_bytes += size;
    tjFree(jpeg);
    cairo_surface_destroy(surface);
    g_object_unref(page);
  }
  double ms = (now_ms() - start) / count;
  tjDestroy(tj);
  g_object_unref(doc);
  printf("{\"ms_per_page\":%.3f,\"open_ms\":%.3f,\"jpeg_bytes\":%lu}\n", ms, open_ms, total_bytes);
  return 0;
}
