#include "commands/register.h"

namespace purlwick_lib::commands {
void register_annotations(bridge::Registry&) {}
}  // namespace purlwick_lib::commands
