/*
 * Puts a backend in place from the start, so `backend` is non-null before any folder is chosen.
 */
#include "state/state.h"

namespace purlwick_lib::state {

SharedState::SharedState()
    : state{std::nullopt, std::make_shared<fs::NativeBackend>()},
      new_backend([]() -> std::shared_ptr<fs::FsBackend> {
        return std::make_shared<fs::NativeBackend>();
      }) {}

}  // namespace purlwick_lib::state
