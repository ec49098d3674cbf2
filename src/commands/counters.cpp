#include "commands/register.h"

namespace purlwick_lib::commands {
void register_counters(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
