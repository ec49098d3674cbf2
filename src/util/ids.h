#pragma once
// Random ids and base64 text.

#include <string>
#include <string_view>

namespace purlwick_lib::util {

// Random version-4 UUID, hyphenated lower case.
std::string new_uuid_v4();
// RFC 4648 standard alphabet with padding, no line breaks.
std::string base64_encode(std::string_view data);

}  // namespace purlwick_lib::util
