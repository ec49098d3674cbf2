#pragma once
// The native end of the command road: the registry of commands and the handler that matches a
// call, decodes its arguments, runs it (on the calling thread or as a task) and encodes the
// answer.
//
// A command family registers its handlers in one place:
//
//   void register_counters(bridge::Registry& r) {
//     r.add<&get_counters>("get_counters", Mode::Sync, {"projectId"});
//   }
//
// A handler is a plain function. Its page parameters come first, in decoding order, then
// optionally `shell::AppHandle&`, then `SharedState&`:
//
//   Result<CounterFile> get_counters(std::string project_id, SharedState& state);
//   Result<std::string> export_project(std::string project_id, shell::AppHandle& app,
//                                      SharedState& state);
//
// Parameter types give the argument kinds: std::string (text), std::uint32_t, std::int32_t,
// float (32-bit float), std::optional<std::string>, std::optional<std::int32_t>,
// std::optional<double>, fs::Bytes (byte list), std::optional<fs::Bytes>,
// std::vector<std::string>, a record type, std::vector<record>. Return types: Result<void>
// (answers null), Result<std::string>, Result<std::optional<std::string>>, Result<Record>,
// Result<std::optional<Record>>, Result<std::vector<Record>>, Result<std::vector<std::string>>,
// Result<json::RawJson> (answered as its text).

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "shell/command.h"
#include "shell/services.h"
#include "state/state.h"

namespace purlwick_lib::bridge {

enum class Mode { Sync, Async };

// The text the shell answers for an unknown name: "Command <name> not found".
std::string not_found_text(std::string_view name);

// Decoded-and-run form of one registered command (built by Registry::add).
struct CommandEntry {
  std::string name;
  Mode mode = Mode::Sync;
  std::vector<std::string> keys;  // camelCase, decoding order
  bool wants_app_handle = false;
  // Decodes the payload, runs the handler, returns the reply. Runs on whatever thread calls it.
  std::function<shell::Reply(const shell::CommandCall& call, shell::AppHandle* app,
                             SharedState& state)>
      run;
};

class Registry {
 public:
  template <auto Handler>
  void add(std::string name, Mode mode, std::initializer_list<const char*> keys);

  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;
};

// Every command of the application, from every family.
Registry all_commands();

// The handler the shell (or the headless runner) installs.
class CommandHandler {
 public:
  CommandHandler(Registry registry, SharedState& state, shell::AppHandle& app,
                 shell::TaskRuntime& runtime);
  // false: not registered; the call is left untouched for the caller to answer.
  bool handle(shell::CommandCall& call);

 private:
  Registry registry_;
  SharedState& state_;
  shell::AppHandle& app_;
  shell::TaskRuntime& runtime_;
};

}  // namespace purlwick_lib::bridge

#include "lib/bridge_impl.h"
