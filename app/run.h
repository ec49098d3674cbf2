#pragma once
// Start-up of the application: `purlwick_lib::run()` assembles the shell and runs its loop;
// `purlwick_lib::run::inner` builds the fixed application context. `run` is a type so that the
// context builder can sit under its name; constructing it never returns.

#include "shell/assets.h"
#include "shell/app.h"

namespace purlwick_lib {

struct run {
  [[noreturn]] run();
  // Builds the application context from fixed data; reads nothing and cannot fail.
  static shell::Context inner(const shell::AssetsRecord& assets);
};

}  // namespace purlwick_lib
