#pragma once
// The application as commands see it, without a window: native dialogs answered from a script
// and a settable resource folder. The tests, benchmarks, fuzz targets and the headless runner
// all drive the commands through it.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/services.h"

namespace purlwick_lib::testing {

using Path = std::filesystem::path;

// Each dialog takes the next answer of the script: a path, or nullopt for a dismissed dialog.
// With no answer left a dialog counts as dismissed. Every dialog shown is recorded.
// Thread-safe.
class ScriptedDialogs final : public shell::DialogService {
 public:
  enum class Kind { PickFolder, OpenFile, SaveFile };
  struct Call {
    Kind kind;
    std::vector<shell::FileFilter> filters;  // empty for PickFolder
    std::string suggested_name;              // SaveFile only
  };

  ScriptedDialogs() = default;
  explicit ScriptedDialogs(std::vector<std::optional<Path>> answers);

  void answer(Path path);  // queues a path
  void dismiss();          // queues a dismissal
  void push(std::optional<Path> answer);
  // Starts over with `answers`, forgetting earlier answers and calls (one script per run).
  void reset(std::vector<std::optional<Path>> answers = {});

  std::vector<Call> calls() const;
  std::size_t pending() const;  // answers not used yet

  std::optional<Path> pick_folder() override;
  std::optional<Path> open_file(const std::vector<shell::FileFilter>& filters) override;
  std::optional<Path> save_file(const std::string& suggested_name,
                                const std::vector<shell::FileFilter>& filters) override;

 private:
  std::optional<Path> next(Call call);

  mutable std::mutex mutex_;  // guards answers_, used_ and calls_
  std::vector<std::optional<Path>> answers_;
  std::size_t used_ = 0;
  std::vector<Call> calls_;
};

class ScriptedApp final : public shell::AppHandle {
 public:
  ScriptedApp() = default;
  explicit ScriptedApp(std::vector<std::optional<Path>> answers,
                       std::optional<Path> resource_dir = std::nullopt);

  ScriptedDialogs& scripted() { return dialogs_; }
  shell::DialogService& dialogs() override { return dialogs_; }
  std::optional<Path> resource_dir() const override;
  void set_resource_dir(std::optional<Path> dir);

 private:
  ScriptedDialogs dialogs_;
  mutable std::mutex mutex_;  // guards resource_dir_
  std::optional<Path> resource_dir_;
};

}  // namespace purlwick_lib::testing
