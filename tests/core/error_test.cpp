// The error's texts, identifiers and the wrap-around/saturation helpers.

#include "error/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>

#include "util/arith.h"
#include "util/ids.h"

namespace purlwick_lib {
namespace {

TEST(PwkErrorText, DisplayAndJson) {
  using error::IoError;
  struct Case {
    PwkError error;
    const char* display;
  } cases[] = {
      {PwkError::workspace_not_configured(), "Workspace not configured"},
      {PwkError::io_errno(ENOENT), "IO error: No such file or directory (os error 2)"},
      {PwkError::io_errno(EACCES), "IO error: Permission denied (os error 13)"},
      {PwkError::io(IoError::custom("image encoding failed")), "IO error: image encoding failed"},
      {PwkError::json("missing field `theme` at line 7 column 1"),
       "JSON error: missing field `theme` at line 7 column 1"},
      {PwkError::not_found("abc"), "Not found: abc"},
      {PwkError::not_found(""), "Not found: "},
      {PwkError::not_found("Cancelled"), "Not found: Cancelled"},
      {PwkError::use_pdfjs(), "USE_PDFJS"},
      {PwkError::zip("invalid archive"), "ZIP error: invalid archive"},
      {PwkError::cancelled(), "Cancelled"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    // None of these texts holds a character that JSON escapes, so plain quotation marks around
    // them suffice; the line after the loop covers a quote, a backslash and a newline.
    EXPECT_EQ(c.error.to_json(), "\"" + std::string(c.display) + "\"");
  }
  EXPECT_EQ(PwkError::not_found("a\"b\\c\n").to_json(), R"("Not found: a\"b\\c\n")");
}

TEST(Ids, Uuid4AndBase64) {
  // 8-4-4-4-12 lower-case hex, version 4, variant 10xx.
  auto well_formed = [](const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = id[i];
      // Comparing the two conditions refuses both a missing dash and a dash in the wrong place.
      if (dash != (c == '-')) return false;
      if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Character 14 is the version digit. Character 19 carries the variant in its top two bits, 10,
    // which leaves 8, 9, a or b.
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = util::new_uuid_v4();
    EXPECT_TRUE(well_formed(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a count of 50 means that all the identifiers differ.
  EXPECT_EQ(seen.size(), 50u);

  // The input is a std::string so that it can hold NUL bytes. The bytes 00 ff fe split into the
  // six-bit values 0, 15, 63 and 62, giving "AP/+" and so both special characters. Sixty bytes
  // give 80 characters in a row, which shows that no line break is put in at 76.
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {std::string(60, 'a'),
       "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::base64_encode(c.in), c.out);
}

TEST(Arith, WrapsAndSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(util::wrapping_add_i32(kMax, 1), kMin);
  EXPECT_EQ(util::wrapping_add_i32(kMin, -1), kMax);
  EXPECT_EQ(util::wrapping_add_i32(-5, 3), -2);
  EXPECT_EQ(util::wrapping_sub_i32(kMin, 1), kMax);
  // 2 * (2^31 - 1) is 2^32 - 2, which is -2 modulo 2^32.
  EXPECT_EQ(util::wrapping_mul_i32(kMax, 2), -2);
  // The smallest value has no positive counterpart in 32 bits, so negating it gives it back.
  EXPECT_EQ(util::wrapping_neg_i32(kMin), kMin);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The fraction is dropped towards zero, values beyond the target's range stop at its nearest
  // limit, and NaN becomes 0. So -2.9 gives -2 when signed and 0 when unsigned.
  struct Case {
    double in;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
  } cases[] = {
      {nan, 0, 0, 0},
      {2.9, 2, 2, 2},
      {-2.9, -2, 0, -2},
      {1e10, kMax, 4294967295u, 10000000000},
      {-1e10, kMin, 0, -10000000000},
      {inf, kMax, 4294967295u, std::numeric_limits<std::int64_t>::max()},
      {-inf, kMin, 0, std::numeric_limits<std::int64_t>::min()},
      {2147483647.9, kMax, 2147483647u, 2147483647},
      {9.3e18, kMax, 4294967295u, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::saturating_cast<std::int32_t>(c.in), c.i32) << c.in;
    EXPECT_EQ(util::saturating_cast<std::uint32_t>(c.in), c.u32) << c.in;
    EXPECT_EQ(util::saturating_cast<std::int64_t>(c.in), c.i64) << c.in;
  }

  const float fmax = std::numeric_limits<float>::max();
  EXPECT_EQ(util::f64_to_f32(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(util::f64_to_f32(-1e300), -std::numeric_limits<float>::infinity());
  // These two doubles lie on either side of the rounding border, halfway between the largest float
  // and 2^128. The lower one rounds down to the largest float; the upper one is the halfway point
  // itself and goes to infinity.
  EXPECT_EQ(util::f64_to_f32(3.4028235677973362e38), fmax);
  EXPECT_EQ(util::f64_to_f32(3.4028235677973366e38), std::numeric_limits<float>::infinity());
  EXPECT_EQ(util::f64_to_f32(0.1), 0.1f);
  // NaN is not equal to itself, so EXPECT_EQ could not be used.
  EXPECT_TRUE(std::isnan(util::f64_to_f32(nan)));
}

}  // namespace
}  // namespace purlwick_lib
