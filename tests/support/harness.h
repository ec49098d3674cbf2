#pragma once
// Shared helpers for command tests: drive the real command handler (JSON in, JSON out) on a
// temporary workspace with scripted native dialogs.
//
//   #include "support/harness.h"
//   using namespace purlwick_test;
//
//   TempDir dir;                         // fresh folder under /tmp, removed with everything in it
//   dir.path(); dir / "projects";        // its path / a path inside it
//   write_text(dir / "a.json", "{}");    // creates parent folders too
//   read_text(dir / "a.json");           // whole file as text ("" if missing, plus ADD_FAILURE)
//   write_project_record(dir.path(), "p1");  // a valid projects/p1/project.json
//
//   Harness h;                           // SharedState + CommandHandler(all_commands()) + TestApp
//   h.choose_workspace(dir.path());      // scripts the folder dialog and calls `choose_workspace`
//                                        // (sets the state directly while that command is absent)
//   shell::Reply r = h.call("get_counters", R"({"projectId":"p1"})");  // waits for async ones too
//   json::Value v = h.ok("get_counters", R"({"projectId":"p1"})");   // fails the test on error
//   std::string e = h.err("get_counters", "{}");   // the error's text, unquoted; fails on success
//   h.call_bytes("import_pattern_data", {1, 2, 3});  // a raw-bytes payload
//   h.dialogs().answer(path) / .dismiss();   // queue the next dialog answers (FIFO)
//   h.dialogs().calls();                     // every dialog shown: kind, filters, suggested name
//   h.app().set_resource_dir(path);
//   h.state();                               // the SharedState (lock it yourself)
//   h.root();                                // the workspace root set by choose_workspace
//
//   ScopedClock clock("2024-05-01T10:00:00+00:00");  // util::time::now() fixed until destroyed
//   clock.set("..."); clock.advance(std::chrono::seconds(5));
//
// Asynchronous commands run on a real TaskPool (as in the window); call() blocks until the
// command has answered. An unregistered name answers "Command <name> not found" like the shell.
// A dialog with no scripted answer left counts as dismissed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "lib/bridge.h"
#include "shell/command.h"
#include "shell/services.h"
#include "shell/task_pool.h"
#include "state/state.h"
#include "testing/scripted_app.h"
#include "testing/temp_folder.h"
#include "util/time.h"

namespace purlwick_test {

namespace stdfs = std::filesystem;
namespace json = purlwick_lib::json;
using purlwick_lib::SharedState;

using TempDir = purlwick_lib::testing::TempFolder;

// Test file helpers (bytes in, bytes out; parents created on write).
void write_text(const stdfs::path& path, std::string_view text);
std::string read_text(const stdfs::path& path);
// A valid project.json for `id` (title "T") under root/projects/<id>: commands that write into a
// project only do so when this record is there.
void write_project_record(const stdfs::path& root, std::string_view id);
// Names in a folder, sorted ("" entries never; hidden ones included). Empty if missing.
std::vector<std::string> list_names(const stdfs::path& dir);
// Everything below `dir`, for byte-for-byte comparisons: each file's relative path -> its bytes,
// and each folder's relative path with a trailing "/" -> "". A link is listed by its own name and
// never followed into (one to a folder shows as a folder).
std::map<std::string, std::string> contents_below(const stdfs::path& dir);

using ScriptedDialogs = purlwick_lib::testing::ScriptedDialogs;
using TestApp = purlwick_lib::testing::ScriptedApp;

// Replaces util::time's clock with a settable one for its lifetime.
class ScopedClock {
 public:
  explicit ScopedClock(std::string_view rfc3339 = "2024-01-01T00:00:00+00:00");
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void set(std::string_view rfc3339);
  void set(purlwick_lib::util::time::TimePoint t);
  void advance(std::chrono::nanoseconds d);
  purlwick_lib::util::time::TimePoint now() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The reply's error text; "" plus ADD_FAILURE when not an error.
std::string error_text(const shell::Reply& reply);

class Harness {
 public:
  Harness();                                          // all_commands()
  explicit Harness(purlwick_lib::bridge::Registry registry);  // a registry of your own
  ~Harness();

  shell::Reply call(std::string_view cmd, std::string_view args_json = "{}");
  shell::Reply call_bytes(std::string_view cmd, std::vector<std::uint8_t> bytes);
  // Success value parsed (Null plus ADD_FAILURE on an error reply).
  json::Value ok(std::string_view cmd, std::string_view args_json = "{}");
  // Error text (ADD_FAILURE on success).
  std::string err(std::string_view cmd, std::string_view args_json = "{}");

  // Chooses `root` as the workspace through the `choose_workspace` command (dialog scripted).
  void choose_workspace(const stdfs::path& root);
  std::optional<stdfs::path> root();

  TestApp& app() { return app_; }
  ScriptedDialogs& dialogs() { return app_.scripted(); }
  SharedState& state() { return state_; }
  bool has_command(std::string_view cmd) const;

 private:
  shell::Reply dispatch(shell::CommandCall call);

  SharedState state_;
  TestApp app_;
  shell::TaskPool pool_{4};
  std::unique_ptr<purlwick_lib::bridge::CommandHandler> handler_;
  std::vector<std::string> names_;
};

}  // namespace purlwick_test
