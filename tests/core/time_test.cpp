// Native time stamps: the written form and the parser used for durations.

#include "util/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace purlwick_lib::util::time {
namespace {

using std::chrono::nanoseconds;

// Builds a time point from nanoseconds since the Unix epoch; negative counts lie before 1970.
TimePoint at(std::int64_t ns) { return TimePoint(nanoseconds(ns)); }

constexpr std::int64_t kS = 1'000'000'000;
// 2024-02-29T12:34:56Z
constexpr std::int64_t kLeapDay = 1709210096LL * kS;

// The fraction takes 0, 3, 6 or 9 digits, the shortest group that loses nothing: 120'000 ns is
// written as .000120. Before the epoch the seconds round down, so -1 ns is 23:59:59 of the
// previous day plus .999999999.
TEST(Time, FormatTable) {
  struct Case {
    std::int64_t ns;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {kLeapDay, "2024-02-29T12:34:56+00:00"},
      {kLeapDay + 1'000'000, "2024-02-29T12:34:56.001+00:00"},
      {kLeapDay + 500'000'000, "2024-02-29T12:34:56.500+00:00"},
      {kLeapDay + 120'000, "2024-02-29T12:34:56.000120+00:00"},
      {kLeapDay + 1'000, "2024-02-29T12:34:56.000001+00:00"},
      {kLeapDay + 1, "2024-02-29T12:34:56.000000001+00:00"},
      {kLeapDay + 123'456'789, "2024-02-29T12:34:56.123456789+00:00"},
      {-1, "1969-12-31T23:59:59.999999999+00:00"},
      {951782400LL * kS, "2000-02-29T00:00:00+00:00"},
      {4102444799LL * kS, "2099-12-31T23:59:59+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(at(c.ns)), c.text);
    auto back = parse_rfc3339(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(back->time_since_epoch().count(), c.ns) << c.text;
  }
}

TEST(Time, ParseTable) {
  struct Case {
    const char* text;
    // nullopt marks text the parser must reject.
    std::optional<std::int64_t> ns;
  } cases[] = {
      {"2024-02-29T12:34:56Z", kLeapDay},
      {"2024-02-29t12:34:56z", kLeapDay},
      {"2024-02-29 12:34:56Z", kLeapDay},
      {"2024-02-29T14:34:56+02:00", kLeapDay},
      {"2024-02-29T07:04:56-05:30", kLeapDay},
      {"2024-02-29T12:34:56.5Z", kLeapDay + 500'000'000},
      {"2024-02-29T12:34:56.123456789123+00:00", kLeapDay + 123'456'789},
      {"2024-02-29T12:34:59.1-00:00", kLeapDay + 3 * kS + 100'000'000},
      {"2023-02-29T12:34:56Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-02-29T24:00:00Z", std::nullopt},
      {"2024-02-29T12:60:00Z", std::nullopt},
      {"2024-02-29T12:34:56", std::nullopt},
      {"2024-02-29T12:34:56.Z", std::nullopt},
      {"2024-02-29T12:34:56+2:00", std::nullopt},
      {"2024-02-29T12:34:56+0200", std::nullopt},
      {"2024-02-29T12:34:56+24:00", std::nullopt},
      {"2024-02-29T12:34:56Z ", std::nullopt},
      {"2024-02-29T12:34Z", std::nullopt},
      {"24-02-29T12:34:56Z", std::nullopt},
      {"not a time", std::nullopt},
      {"", std::nullopt},
  };
  // A local time becomes UTC by subtracting its offset: 07:04:56-05:30 is 12:34:56Z. Digits past
  // the ninth do not affect the result. An offset or Z is required, and 29 February is refused in
  // 2023.
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    // Once both sides agree on having a value, testing t alone also covers the dereference of c.ns
    // below.
    ASSERT_EQ(t.has_value(), c.ns.has_value()) << c.text;
    if (t) {
      EXPECT_EQ(t->time_since_epoch().count(), *c.ns) << c.text;
    }
  }
}

TEST(Time, WideYearsAndWholeSeconds) {
  // Year 1 is far outside 64-bit nanoseconds, but still a time stamp.
  EXPECT_FALSE(parse_rfc3339("0001-01-01T00:00:00Z"));
  // The instant form keeps whole seconds in their own field, so it reaches years whose nanosecond
  // count would overflow: 62135596800 s is about 6.2e19 ns, while the 64-bit limit is about
  // 9.2e18.
  auto old = parse_rfc3339_instant("0001-01-01T00:00:00Z");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->seconds, -62135596800LL);
  EXPECT_EQ(whole_seconds_between(*old, at(0)), 62135596800LL);

  struct Case {
    const char* start;
    std::int64_t now_ns;
    std::int64_t seconds;
  } cases[] = {
      {"2024-02-29T12:34:56Z", kLeapDay + 90 * kS, 90},
      {"2024-02-29T12:34:56.700Z", kLeapDay + 2 * kS + 600'000'000, 1},
      {"2024-02-29T12:34:56.700Z", kLeapDay + 900'000'000, 0},
      {"2024-02-29T12:34:56Z", kLeapDay - 1'500'000'000, -1},
      {"2024-02-29T12:34:56Z", kLeapDay - 500'000'000, 0},
  };
  // The difference is now minus start, cut toward zero after the fractions are counted. From 56.7
  // to 58.6 is 1.9 s and gives 1, though the second fields differ by 2; -1.5 s gives -1 and -0.5 s
  // gives 0.
  for (const auto& c : cases) {
    auto start = parse_rfc3339_instant(c.start);
    ASSERT_TRUE(start);
    EXPECT_EQ(whole_seconds_between(*start, at(c.now_ns)), c.seconds) << c.start;
  }
}

TEST(Time, ReplaceableClock) {
  // The replacement clock outlives this statement, and now_rfc3339 reads it, which makes the text
  // predictable.
  set_clock_for_testing([] { return at(kLeapDay + 1'000'000); });
  EXPECT_EQ(now_rfc3339(), "2024-02-29T12:34:56.001+00:00");
  // An empty function brings back the real clock. Without this, later tests in the same process
  // would still see the fixed time.
  set_clock_for_testing({});
  const auto real = now();
  EXPECT_GT(real.time_since_epoch().count(), kLeapDay);
}

}  // namespace
}  // namespace purlwick_lib::util::time
