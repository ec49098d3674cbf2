#pragma once
// The page's grants: which shell operations it may call, from which window, from which origin.

#include <string>
#include <vector>

namespace shell {

enum class Origin { Local, Remote };

struct Grant {
  std::string operation;              // "<service>|<op>", e.g. "window|close"
  std::vector<std::string> windows;   // label patterns ('*' and '?' wildcards)
  std::vector<std::string> webviews;  // label patterns; empty: the grant goes by window
  Origin origin = Origin::Local;
};

}  // namespace shell
