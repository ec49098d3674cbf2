#include "zip/libzip_text.h"

#include <zip.h>

#include <algorithm>

namespace purlwick_lib::zip {

std::string libzip_text(int code) {
  zip_error_t e;
  zip_error_init(&e);
  zip_error_set(&e, code, 0);
  const bool has_system_part = zip_error_system_type(&e) != ZIP_ET_NONE;
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  // Without a system error libzip still appends one ("Read error: Success"); keep its own words.
  if (has_system_part) text.erase(std::min(text.size(), text.rfind(": ")));
  return text;
}

std::string libzip_text(zip_error* error) { return zip_error_strerror(error); }

}  // namespace purlwick_lib::zip
