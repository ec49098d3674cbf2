#include "commands/register.h"

namespace purlwick_lib::commands {
void register_export(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
