#include "commands/register.h"

namespace purlwick_lib::commands {
void register_projects(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
