/*
 * Converts between nanosecond time points, RFC 3339 text and Instants, using integer calendar
 * arithmetic instead of the C library's time zone functions. Parsing checks every field, turns the
 * date into a day count and subtracts the offset; formatting runs the same calendar backwards.
 * parse_rfc3339 narrows the wider Instant result to what a TimePoint can hold. The replaceable
 * clock behind now() is the only mutable state shared between calls.
 */
#include "util/time.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace purlwick_lib::util::time {

namespace {

std::mutex clock_mutex;  // guards test_clock
// Empty means the system clock is in use.
std::function<TimePoint()> test_clock;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Civil calendar <-> days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01, so that a leap day is the last day of its year. Day 0 becomes 719468:
  // era 4, day 135080 of the era, year 369 of the era, day 306 of the year, month index 10 from
  // March. That gives 1970-01-01, the year being raised by one for January and February.
  z += 719468;
  // Division truncates toward zero, so negative days are shifted first to round down; doe then
  // stays within 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the previous March-based year. 2000-02-29 is thus day 365 of
  // year 1999, which gives day 11016 since 1970.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12, as it indexes the table; the parser tests the month before calling.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly n digits at text[pos].
bool digits(std::string_view text, std::size_t pos, std::size_t n, unsigned& out) {
  if (pos + n > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace

TimePoint now() {
  {
    std::lock_guard lock(clock_mutex);
    // The test clock runs with clock_mutex held, so it must not call now() or
    // set_clock_for_testing(), which would lock the mutex again.
    if (test_clock) return test_clock();
  }
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now());
}

void set_clock_for_testing(std::function<TimePoint()> clock) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(clock);
}

std::string format_rfc3339(TimePoint t) {
  const std::int64_t ns = t.time_since_epoch().count();
  std::int64_t secs = ns / kNanosPerSecond;
  std::int64_t frac = ns % kNanosPerSecond;
  // Rounds down for times before 1970, so the fraction is never negative: -1 ns becomes second -1
  // plus 999999999 ns, printed as 1969-12-31T23:59:59.999999999+00:00.
  if (frac < 0) {
    frac += kNanosPerSecond;
    --secs;
  }
  std::int64_t days = secs / 86400;
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);

  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(y), m, d,
                static_cast<unsigned>(sod / 3600), static_cast<unsigned>(sod / 60 % 60),
                static_cast<unsigned>(sod % 60));
  std::string out = buf;
  if (frac != 0) {
    // Picks the shortest of 3, 6 or 9 digits that loses nothing: 120000000 ns gives ".120", 1500
    // ns gives ".000001500".
    if (frac % 1'000'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac / 1'000'000));
    } else if (frac % 1'000 == 0) {
      std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac / 1'000));
    } else {
      std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    }
    out += buf;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(now()); }

std::optional<Instant> parse_rfc3339_instant(std::string_view text) {
  // YYYY-MM-DD(T|t| )HH:MM:SS[.f+](Z|z|(+|-)HH:MM)
  unsigned year, month, day, hour, minute, second;
  // The length test must come before the separators are indexed; 19 characters reach through the
  // seconds.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 is accepted for leap seconds and yields the same moment as second 0 of the next
  // minute.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::uint32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t n = 0;
    std::uint32_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // The first digit counts 100000000 ns, so ".5" gives 500000000. Digits after the ninth are
      // read but dropped, which truncates.
      if (n < 9) {
        nanos += static_cast<std::uint32_t>(text[pos] - '0') * scale;
        scale /= 10;
      }
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
  }
  if (pos >= text.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    unsigned oh, om;
    if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // Local time is ahead of UTC for "+", so the offset is subtracted below: 12:00+02:00 is 10:00
    // UTC.
    offset = (text[pos] == '-' ? -1 : 1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const std::int64_t days = days_from_civil(year, month, day);
  Instant out;
  out.seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  out.nanos = nanos;
  return out;
}

std::optional<TimePoint> parse_rfc3339(std::string_view text) {
  const auto instant = parse_rfc3339_instant(text);
  if (!instant) return std::nullopt;
  // Nanoseconds since 1970 in 64 bits cover the years 1678 to 2261.
  constexpr std::int64_t kLimit = INT64_MAX / kNanosPerSecond - 1;
  // kLimit stays a second short of the maximum, leaving room to add nanos without overflow.
  if (instant->seconds > kLimit || instant->seconds < -kLimit) return std::nullopt;
  return TimePoint(std::chrono::nanoseconds(instant->seconds * kNanosPerSecond + instant->nanos));
}

std::int64_t whole_seconds_between(const Instant& from, TimePoint to) {
  const std::int64_t ns = to.time_since_epoch().count();
  std::int64_t to_secs = ns / kNanosPerSecond;
  std::int64_t to_nanos = ns % kNanosPerSecond;
  if (to_nanos < 0) {
    to_nanos += kNanosPerSecond;
    --to_secs;
  }
  // From 10.9 s to 12.1 s this gives 2 and -800000000 ns, which is corrected to 1. The reverse
  // gives -2 and +800000000 ns, corrected to -1.
  std::int64_t secs = to_secs - from.seconds;
  std::int64_t nanos = to_nanos - static_cast<std::int64_t>(from.nanos);
  // Truncate toward zero: the whole seconds and the nanoseconds must agree in sign.
  if (secs > 0 && nanos < 0) {
    --secs;
  } else if (secs < 0 && nanos > 0) {
    ++secs;
  }
  return secs;
}

}  // namespace purlwick_lib::util::time
