#pragma once
// Arithmetic with defined results where plain C++ would overflow or be undefined: counters wrap
// like two's-complement machines, float-to-integer conversions saturate.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace purlwick_lib::util {

// Two's-complement wrap-around, computed in unsigned so it is never undefined.
constexpr std::int32_t wrapping_add_i32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_sub_i32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_mul_i32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_neg_i32(std::int32_t a) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

// Float to integer, truncating toward zero; NaN gives 0, values beyond the range the nearest
// bound (infinities included).
template <class I, class F>
requires(std::is_integral_v<I>&& std::is_floating_point_v<F>) constexpr I saturating_cast(F f) {
  if (f != f) return 0;  // NaN
  // The bounds of 8..64-bit integers are powers of two, so they are exact in any float type.
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F hi_excl = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  if (f <= lo) return std::numeric_limits<I>::min();
  if (f >= hi_excl) return std::numeric_limits<I>::max();
  return static_cast<I>(f);
}

// Nearest float with IEEE rounding; beyond the float range an infinity of the same sign
// (a plain cast would be undefined there).
inline float f64_to_f32(double d) {
  // Halfway between the largest float and 2^128: from here on the rounding goes to infinity.
  constexpr double kOverflow = 3.4028235677973366e38;
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

}  // namespace purlwick_lib::util
