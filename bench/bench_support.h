#pragma once
// Shared pieces of the benchmarks: a temporary folder, the app with scripted dialogs, the command
// handler around it, and a call helper. Ratios are computed by scripts/bench.sh from the JSON
// output (each command benchmark beside its floor, measured in the same run).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge.h"
#include "shell/command.h"
#include "shell/services.h"
#include "shell/task_pool.h"
#include "state/state.h"
#include "testing/scripted_app.h"
#include "testing/temp_folder.h"

namespace purlwick_bench {

namespace stdfs = std::filesystem;

using TempFolder = purlwick_lib::testing::TempFolder;

inline void write_file(const stdfs::path& p, std::string_view data) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

using BenchApp = purlwick_lib::testing::ScriptedApp;

// The command handler as the window has it, with commands run on the calling thread.
class Commands {
 public:
  explicit Commands(const stdfs::path& workspace) {
    std::lock_guard lock(state_.mutex);
    state_.state.workspace = workspace;
  }
  // The reply (ok and JSON text).
  shell::Reply call(std::string_view name, std::string args) {
    shell::Reply out;
    shell::CommandCall c;
    c.name = std::string(name);
    c.payload = std::move(args);
    c.reply = [&out](shell::Reply r) { out = std::move(r); };
    if (!handler_.handle(c)) out = shell::Reply::failure("not found");
    return out;
  }
  BenchApp& app() { return app_; }

 private:
  purlwick_lib::SharedState state_;
  BenchApp app_;
  shell::InlineRuntime runtime_;
  purlwick_lib::bridge::CommandHandler handler_{purlwick_lib::bridge::all_commands(), state_, app_,
                                                runtime_};
};

}  // namespace purlwick_bench
