#pragma once
// The page's grants: which shell operations it may call, from which window, from which origin.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Origin { Local, Remote };

struct Grant {
  std::string operation;              // "<service>|<op>", e.g. "window|close"
  std::vector<std::string> windows;   // label patterns ('*' and '?' wildcards)
  std::vector<std::string> webviews;  // label patterns; empty: the grant goes by window
  Origin origin = Origin::Local;
};

class PermissionSet {
 public:
  PermissionSet() = default;
  explicit PermissionSet(std::vector<Grant> grants) : grants_(std::move(grants)) {}

  // True when a grant names the operation, matches the window label and the call's origin.
  bool allows(std::string_view operation, std::string_view window_label, Origin origin) const;

 private:
  std::vector<Grant> grants_;
};

// A call name "shell:<service>|<op>" split into its parts; false for any other name.
struct ShellCallName {
  std::string service;
  std::string op;
};
bool parse_shell_call(std::string_view name, ShellCallName& out);

// "<name> not allowed": the answer to a refused or unavailable shell call.
std::string not_allowed_text(std::string_view name);

}  // namespace shell
