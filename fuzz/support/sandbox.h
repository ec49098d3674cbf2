#pragma once
// A temporary workspace for fuzz targets and the seed maker: the real command handler (inline
// runtime, scripted dialogs), a populated template folder copied fresh into the
// workspace before each input, and a check that nothing was written beside the workspace.

#include <cstdint>
#include <filesystem>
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

namespace purlwick_fuzz {

namespace stdfs = std::filesystem;

using FuzzApp = purlwick_lib::testing::ScriptedApp;

class Sandbox {
 public:
  Sandbox();  // makes the template (a project with every kind of record) and the workspace
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const stdfs::path& outer() const { return outer_.path(); }
  const stdfs::path& workspace() const { return ws_; }
  const std::string& project_id() const { return project_id_; }
  const std::string& pattern_id() const { return pattern_id_; }
  const std::string& note_id() const { return note_id_; }

  // The workspace again equals the template, and it is the state's workspace.
  void reset();
  // Aborts when anything but the workspace and the template sits in the outer folder.
  void check_contained() const;

  // Runs one call to its answer. Aborts when the handler answers other than exactly once or
  // when the answer is not valid JSON (an error must be a JSON string).
  shell::Reply call(std::string_view name,
                    std::variant<std::string, std::vector<std::uint8_t>> payload);

  purlwick_lib::SharedState& state() { return state_; }
  FuzzApp& app() { return app_; }
  const purlwick_lib::bridge::Registry& registry() const { return registry_; }

 private:
  void populate();

  purlwick_lib::testing::TempFolder outer_;
  stdfs::path template_, ws_;
  std::string project_id_, pattern_id_, note_id_;
  purlwick_lib::SharedState state_;
  FuzzApp app_;
  shell::InlineRuntime runtime_;
  purlwick_lib::bridge::Registry registry_;
  std::unique_ptr<purlwick_lib::bridge::CommandHandler> handler_;
};

[[noreturn]] void die(std::string_view what);

}  // namespace purlwick_fuzz
