#pragma once
#include <string_view>

#include "fs/backend.h"

namespace purlwick_lib::fs {

// The temporary beside `target`: extension of the last component replaced by "tmp"
// (project.json -> project.tmp, notes -> notes.tmp, .hidden -> .hidden.tmp).
Path temp_path_for(const Path& target);

// Writes `data` to temp_path_for(target), flushes it to disk, then renames it over `target`.
Result<void> write_atomic(const Path& target, std::string_view data);

}  // namespace purlwick_lib::fs
