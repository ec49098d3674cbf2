/*
 * Sizes the square window icon: 32 * 32 * 4 = 4096 bytes.
 */
#pragma once
#include <cstdint>

namespace purlwick_app {
inline constexpr int kWindowIconSize = 32;
extern const std::uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];
}  // namespace purlwick_app
