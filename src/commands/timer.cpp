#include "commands/register.h"

namespace purlwick_lib::commands {
void register_timer(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
