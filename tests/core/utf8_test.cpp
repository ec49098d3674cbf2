// UTF-8 checks and lossy decoding: each kind of sequence at every place relative to the
// eight-byte words that runs of ASCII are skipped by, and at the end of the text.

#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace {

namespace utf8 = purlwick_lib::util::utf8;

TEST(Utf8, SequencesAtEveryOffsetOfAnAsciiRun) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
    std::string lossy;  // what the sequence becomes
  } cases[] = {
      {"two bytes", "\xC3\xA9", true, "\xC3\xA9"},
      {"three bytes", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
      {"four bytes", "\xF0\x9F\xA7\xB6", true, "\xF0\x9F\xA7\xB6"},
      {"lone continuation", "\x80", false, fffd},
      {"overlong", "\xC0\xAF", false, fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
      {"cut short", "\xE2\x82", false, fffd},
      {"NUL and controls", std::string("\0\x01\x7F", 3), true, std::string("\0\x01\x7F", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t offset = 0; offset <= 17; ++offset) {
      SCOPED_TRACE(offset);
      const std::string before(offset, 'k');
      for (const std::string& after : {std::string(), std::string("purl two together")}) {
        // "cut short" only stays cut short at the end of the text.
        if (after.size() && std::string(c.what) == "cut short") continue;
        const std::string text = before + c.bytes + after;
        EXPECT_EQ(utf8::valid(text), c.valid);
        EXPECT_EQ(utf8::lossy(text), before + c.lossy + after);
      }
    }
  }
  EXPECT_TRUE(utf8::valid(""));
  EXPECT_EQ(utf8::lossy(""), "");
}

}  // namespace
