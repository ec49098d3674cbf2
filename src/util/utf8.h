#pragma once
// UTF-8 checks and the lossy conversion of byte strings (file names, paths) into text.

#include <string>
#include <string_view>

namespace purlwick_lib::util::utf8 {

// True when `bytes` is well-formed UTF-8: no overlong forms, surrogates or code points above
// U+10FFFF.
bool valid(std::string_view bytes);

// `bytes` as UTF-8 text: each maximal invalid subsequence becomes one U+FFFD, so "\xF0\x9F" (a
// cut four-byte sequence) is one replacement character and "\xFF\xFF" is two.
std::string lossy(std::string_view bytes);

}  // namespace purlwick_lib::util::utf8
