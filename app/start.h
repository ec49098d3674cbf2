#pragma once
// The fatal paths of start-up and the context thread.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace purlwick_app {

inline constexpr int kFatalExitStatus = 101;
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Writes one line to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

// Sets the three web-view variables to "1", overwriting; the failure text names the variable.
std::expected<void, std::string> force_environment();

// Runs `build` on a new thread with an 8 MiB stack and waits for it.
std::expected<shell::Context, std::string> build_context_on_thread(std::function<shell::Context()> build);

}  // namespace purlwick_app
