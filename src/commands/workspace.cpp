#include "commands/register.h"

namespace purlwick_lib::commands {
void register_workspace(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
