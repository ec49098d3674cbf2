#pragma once
// Native time stamps (RFC 3339, UTC, "+00:00") with a clock that tests can replace.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace purlwick_lib::util::time {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<Clock, std::chrono::nanoseconds>;

// Current UTC time from the active clock.
TimePoint now();
// Replaces the clock (tests); an empty function restores the system clock.
void set_clock_for_testing(std::function<TimePoint()> clock);

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00" (fraction left out when zero).
std::string format_rfc3339(TimePoint t);
// format_rfc3339(now())
std::string now_rfc3339();
// Parses RFC 3339 with any offset ("Z", "+HH:MM", "-HH:MM"), fraction of any length.
// Outside the years 1678 to 2261 (beyond 64-bit nanoseconds) the result is empty as well; use
// parse_rfc3339_instant for any 4-digit year.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// A moment as whole seconds since 1970-01-01T00:00:00Z plus nanoseconds (0..999999999).
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
};
// As parse_rfc3339, for the years 0000 to 9999.
std::optional<Instant> parse_rfc3339_instant(std::string_view text);
// Signed whole seconds from `from` to `to`, truncated toward zero.
std::int64_t whole_seconds_between(const Instant& from, TimePoint to);

}  // namespace purlwick_lib::util::time
