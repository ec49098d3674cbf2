#pragma once
// The application's own scheme: the page and every file it loads, served from the embedded
// assets in memory.

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/assets.h"

namespace shell {

inline constexpr const char* kScheme = "purlwick";
inline constexpr std::string_view kOrigin = "purlwick://localhost/";

// Registers the scheme on `context` as secure and CORS-enabled. `assets` must outlive `context`.
void register_asset_scheme(WebKitWebContext* context, const AssetsRecord& assets);

}  // namespace shell
