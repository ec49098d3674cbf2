/* The floor of the big-pattern benchmark: Poppler alone drawing pages of a PDF with cairo at a
 * given pixel width and encoding each to JPEG in memory, as the page renderer does.
 *
 *   poppler_pages FILE FIRST COUNT WIDTH
 *
 * Opens the document once, renders pages FIRST..FIRST+COUNT-1 (0-based) and prints one JSON
 * object with the mean milliseconds per page (the opening shared out) and what opening took. */
#include <poppler.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <turbojpeg.h>

#include "../poppler_page_jpeg.h"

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
    total_bytes += poppler_page_jpeg(page, width, tj);
    g_object_unref(page);
  }
  double ms = (now_ms() - start) / count;
  tjDestroy(tj);
  g_object_unref(doc);
  printf("{\"ms_per_page\":%.3f,\"open_ms\":%.3f,\"jpeg_bytes\":%lu}\n", ms, open_ms, total_bytes);
  return 0;
}
