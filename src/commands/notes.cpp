#include "commands/register.h"

namespace purlwick_lib::commands {
void register_notes(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
