#pragma once
// libzip's error texts, made in one place for the reader and the writer.

#include <string>

struct zip_error;

namespace purlwick_lib::zip {

// libzip's text for a code raised here, where no system call failed. It never carries an errno:
// libzip's own zip_error_init_with_code takes whatever errno an earlier, unrelated call left.
std::string libzip_text(int code);

// The text of an error libzip recorded itself, with the system error it saw, if any.
std::string libzip_text(zip_error* error);

}  // namespace purlwick_lib::zip
