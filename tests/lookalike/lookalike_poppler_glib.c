/* Another object named libpoppler-glib.so.8 that also imports cairo_set_dash: not the one our
   libpdfium.so draws with. */
#include <cairo.h>

void lookalike_dotted(cairo_t* cr) {
  static const double dots[] = {1.0};
  cairo_set_dash(cr, dots, 1, 0.0);
}
