// The page's grants as the application context resolves them, checked the way the shell checks
// every shell call.
#include <gtest/gtest.h>

#include "run.h"
#include "permission_set.h"

namespace {

using shell::Origin;

// Both statics are built on the first call and shared by the cases of the test below. ctx comes
// first because set is made from its grants, and being static it stays alive as long as set is
// used.
const shell::PermissionSet& page_permissions() {
  static const shell::Context ctx = purlwick_lib::run::inner(shell::embedded_assets());
  static const shell::PermissionSet set(ctx.grants);
  return set;
}

TEST(PagePermissions, GrantsWhatThePageUsesAndRefusesTheRest) {
  struct Case {
    const char* operation;
    const char* window;
    Origin origin;
    bool allowed;
  };
  // Near misses matter as much as the plain refusals. "fs|read" is the beginning of the granted
  // "fs|read_file" and "main-2" begins with "main", yet both are refused, so neither operations
  // nor labels match by prefix.
  const Case cases[] = {
      {"window|close", "main", Origin::Local, true},
      {"window|minimize", "main", Origin::Local, true},
      {"window|toggle_maximize", "main", Origin::Local, true},
      {"window|start_dragging", "main", Origin::Local, true},
      {"window|internal_toggle_maximize", "main", Origin::Local, true},
      {"window|is_maximized", "main", Origin::Local, true},
      {"webview|set_zoom", "main", Origin::Local, true},
      {"dialog|open", "main", Origin::Local, true},
      {"dialog|save", "main", Origin::Local, true},
      {"fs|read_file", "main", Origin::Local, true},
      // Not granted.
      {"window|set_title", "main", Origin::Local, false},
      {"window|set_size", "main", Origin::Local, false},
      {"window|create", "main", Origin::Local, false},
      {"webview|create_webview", "main", Origin::Local, false},
      {"dialog|message", "main", Origin::Local, false},
      {"dialog|ask", "main", Origin::Local, false},
      {"fs|copy_file", "main", Origin::Local, false},
      {"fs|stat", "main", Origin::Local, false},
      {"fs|read", "main", Origin::Local, false},
      // Granted operation, wrong window or origin.
      {"window|close", "other", Origin::Local, false},
      {"window|close", "main-2", Origin::Local, false},
      {"window|close", "main", Origin::Remote, false},
      {"webview|set_zoom", "main", Origin::Remote, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_permissions().allows(c.operation, c.window, c.origin), c.allowed)
        << c.operation << " from " << c.window;
  }
}

TEST(PagePermissions, WindowPatternsMatchWholeLabels) {
  // The braces hold the operation, the window patterns, no web view patterns and the origin. The
  // star may stand for nothing, so "ma*" takes "ma" as well as "main". "xmain" contains "ma" but
  // does not start with it and is refused.
  shell::PermissionSet set({{"window|close", {"ma*"}, {}, Origin::Local}});
  EXPECT_TRUE(set.allows("window|close", "main", Origin::Local));
  EXPECT_TRUE(set.allows("window|close", "ma", Origin::Local));
  EXPECT_FALSE(set.allows("window|close", "xmain", Origin::Local));
  EXPECT_FALSE(set.allows("window|minimize", "main", Origin::Local));
}

TEST(ShellCallName, SplitsServiceAndOperation) {
  struct Case {
    const char* name;
    bool ok;
    const char* service;
    const char* op;
  };
  // A name parses only with the lower-case "shell:" prefix and with text on both sides of the bar.
  // The plain command name in the last row fails too, which is how a caller can tell the two kinds
  // apart.
  const Case cases[] = {
      {"shell:window|close", true, "window", "close"},
      {"shell:webview|set_zoom", true, "webview", "set_zoom"},
      {"shell:fs|read_file", true, "fs", "read_file"},
      {"shell:window", false, "", ""},
      {"shell:|close", false, "", ""},
      {"shell:window|", false, "", ""},
      {"window|close", false, "", ""},
      {"Shell:window|close", false, "", ""},
      {"get_workspace_path", false, "", ""},
  };
  for (const auto& c : cases) {
    shell::ShellCallName out;
    EXPECT_EQ(shell::parse_shell_call(c.name, out), c.ok) << c.name;
    // The parts are compared only after a successful parse, so nothing is promised about what a
    // failed one leaves in out.
    if (c.ok) {
      EXPECT_EQ(out.service, c.service);
      EXPECT_EQ(out.op, c.op);
    }
  }
  // The refusal text repeats the full name with its "shell:" prefix, not the split parts.
  EXPECT_EQ(shell::not_allowed_text("shell:window|set_title"), "shell:window|set_title not allowed");
}

}  // namespace
