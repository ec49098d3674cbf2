#pragma once
// Deflate64 ("enhanced deflate", method 9): no Debian library decodes it, so we carry a small
// inflater. Output goes to the sink in chunks; a 64 KiB window is kept.

#include <string_view>

#include "zip/zip.h"

namespace purlwick_lib::zip {

// Io "Compressed data invalid" on malformed input; the sink's failures come back unchanged.
Result<void> inflate64(std::string_view input, const Sink& sink);

}  // namespace purlwick_lib::zip
