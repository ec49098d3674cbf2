// The Purlwick executable. It takes no arguments.

#include "run.h"
#include "start.h"

namespace purlwick_app {
#ifdef PURLWICK_ALLOW_AUTOMATION
extern const bool kAutomationAllowed = true;
#else
extern const bool kAutomationAllowed = false;
#endif
}  // namespace purlwick_app

int main() {
  // Before any other thread exists: setenv is not thread-safe.
  if (auto env = purlwick_app::force_environment(); !env) purlwick_app::fatal(env.error());
  purlwick_lib::run();
}
