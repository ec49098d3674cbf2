#pragma once
// Shared pieces of the benchmarks: a temporary folder, an app whose dialogs answer a fixed path,
// the command handler around it, and a call helper. Ratios are computed by scripts/bench.sh from the JSON
// output (each command benchmark beside its floor, measured in the same run).

#include <benchmark/benchmark.h>
#include <stdlib.h>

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

namespace purlwick_bench {

namespace stdfs = std::filesystem;

struct TempFolder {
  stdfs::path path;
  TempFolder() {
    std::string templ = (stdfs::temp_directory_path() / "purlwick-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    path = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    stdfs::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

inline void write_file(const stdfs::path& p, std::string_view data) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Every dialog answers `answer` (nullopt: dismissed).
class FixedDialogs final : public shell::DialogService {
 public:
  std::optional<stdfs::path> answer;
  std::optional<stdfs::path> pick_folder() override { return answer; }
  std::optional<stdfs::path> open_file(const std::vector<shell::FileFilter>&) override {
    return answer;
  }
  std::optional<stdfs::path> save_file(const std::string&,
                                       const std::vector<shell::FileFilter>&) override {
    return answer;
  }
};

class BenchApp final : public shell::AppHandle {
 public:
  FixedDialogs fixed;
  std::optional<stdfs::path> resources;  // where the renderer library lives, when needed
  shell::DialogService& dialogs() override { return fixed; }
  std::optional<stdfs::path> resource_dir() const override { return resources; }
};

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
