#pragma once
// The check of each shell call against the page's grants, and the names of shell calls.

#include <string>
#include <string_view>
#include <vector>

#include "shell/permissions.h"

namespace shell {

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
