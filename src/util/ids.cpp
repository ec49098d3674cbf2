/*
 * Turns GLib's id and base64 strings into std::string, copying each before GString releases it.
 */
#include <glib.h>

#include <memory>
#include <string>

#include "util/ids.h"

namespace purlwick_lib::util {

namespace {
// GLib strings must go back through g_free; unique_ptr's default would call delete.
struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;
}  // namespace

std::string new_uuid_v4() {
  GString s(g_uuid_string_random());
  return std::string(s.get());
}

std::string base64_encode(std::string_view data) {
  GString s(g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size()));
  return std::string(s.get());
}

}  // namespace purlwick_lib::util
