#pragma once
// Keeps the page offline: WebKit refuses every load whose scheme is not the page's own,
// data: or blob:, whether an image, a style sheet, a script, a fetch or a frame asks for it.

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// The rule list WebKit compiles: block everything, then let `scheme`, data:, blob: and about:
// through again.
std::string offline_rules(std::string_view scheme);

// Compiles the rules into `store_dir` (WebKit keeps compiled rule lists on disk) and adds them to
// `content`. Waits for the compile, so the first page load is already filtered.
std::expected<void, std::string> keep_offline(WebKitUserContentManager* content,
                                              const std::filesystem::path& store_dir,
                                              std::string_view scheme);

}  // namespace shell
