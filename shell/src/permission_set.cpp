/*
 * Decides whether a call is granted, and splits shell call names into service and operation.
 */
#include "permission_set.h"

#include <glib.h>

namespace shell {

namespace {
bool matches_any(const std::vector<std::string>& patterns, std::string_view label) {
  // The glob matcher needs NUL-terminated text, which a string_view does not promise.
  std::string text(label);
  for (const auto& p : patterns) {
    if (g_pattern_match_simple(p.c_str(), text.c_str())) return true;
  }
  return false;
}
}  // namespace

bool PermissionSet::allows(std::string_view operation, std::string_view window_label,
                           Origin origin) const {
  for (const auto& g : grants_) {
    // One grant must match on all three points; parts of different grants do not add up.
    if (g.operation != operation) continue;
    if (g.origin != origin) continue;
    if (matches_any(g.windows, window_label)) return true;
  }
  return false;
}

bool parse_shell_call(std::string_view name, ShellCallName& out) {
  constexpr std::string_view prefix = "shell:";
  if (!name.starts_with(prefix)) return false;
  auto rest = name.substr(prefix.size());
  // Splits at the first bar: "shell:a|b|c" gives "a" and "b|c". An empty part fails and leaves out
  // untouched.
  auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return false;
  out.service = std::string(rest.substr(0, bar));
  out.op = std::string(rest.substr(bar + 1));
  return true;
}

std::string not_allowed_text(std::string_view name) {
  std::string s(name);
  s += " not allowed";
  return s;
}

}  // namespace shell
