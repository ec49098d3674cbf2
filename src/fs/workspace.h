#pragma once
// Workspace layout: path helpers (pure), the id rule and the ws_fs accessor.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fs/backend.h"
#include "state/state.h"

namespace purlwick_lib::fs::workspace {

Path project_dir(const Path& root, std::string_view project_id);
Path project_json(const Path& root, std::string_view project_id);
Path counters_json(const Path& root, std::string_view project_id);
Path timer_json(const Path& root, std::string_view project_id);
Path notes_dir(const Path& root, std::string_view project_id);
Path annotations_dir(const Path& root, std::string_view project_id);
Path annotation_json(const Path& root, std::string_view project_id, std::string_view pattern_id,
                     std::uint32_t page);
Path pattern_dir(const Path& root, std::string_view pattern_id);
Path pattern_meta_json(const Path& root, std::string_view pattern_id);
Path pattern_cache_dir(const Path& root, std::string_view pattern_id);
Path workspace_json(const Path& root);

// Refuses "", ".", ".." and ids holding '/', '\\' or NUL with NotFound(id).
Result<void> check_id(std::string_view id);

struct WsFs {
  Path root;
  std::shared_ptr<FsBackend> backend;
};

// Copies the root and a backend reference under the state's lock, or WorkspaceNotConfigured.
Result<WsFs> ws_fs(SharedState& state);

}  // namespace purlwick_lib::fs::workspace
