#include "commands/register.h"

namespace purlwick_lib::commands {
void register_patterns(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
