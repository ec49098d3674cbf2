#pragma once
// Each command family adds its rows to the registry here.
#include "lib/bridge.h"

namespace purlwick_lib::commands {
void register_workspace(bridge::Registry& r);
void register_projects(bridge::Registry& r);
void register_counters(bridge::Registry& r);
void register_timer(bridge::Registry& r);
void register_notes(bridge::Registry& r);
void register_annotations(bridge::Registry& r);
void register_patterns(bridge::Registry& r);
void register_export(bridge::Registry& r);
}  // namespace purlwick_lib::commands
