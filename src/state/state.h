#pragma once
// The only state shared between commands: the workspace root and the storage backend, behind
// one plain mutex.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "fs/backend.h"

namespace purlwick_lib::state {

struct AppState {
  std::optional<std::filesystem::path> workspace;  // absent until choose_workspace succeeds
  std::shared_ptr<fs::FsBackend> backend;          // copied out by commands (ref count)
};

// AppState wrapped in its mutex; handed to every command handler by reference.
struct SharedState {
  std::mutex mutex;  // guards `state` and `new_backend`
  AppState state;
  // Makes the backend choose_workspace sets a folder up with; a seam for tests' faulting backends.
  std::function<std::shared_ptr<fs::FsBackend>()> new_backend;

  SharedState();  // workspace absent, backend and each new_backend() a new NativeBackend
};

}  // namespace purlwick_lib::state

namespace purlwick_lib {
using state::AppState;
using state::SharedState;
}  // namespace purlwick_lib
