/*
 * Finds the command a call names, runs it and hands the answer to the call's reply function.
 * all_commands() fills a Registry, which CommandHandler then owns; handle() looks up the entry and
 * runs it at once or inside a spawned task, depending on its mode. The text helpers word the
 * failures met while decoding arguments.
 */
#include "lib/bridge.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "commands/register.h"

namespace purlwick_lib::bridge {

namespace detail {

std::string invalid_args_text(std::string_view name, std::string_view key, std::string_view reason) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += name;
  s += "`: ";
  s += reason;
  return s;
}

std::string missing_key_reason(std::string_view name, std::string_view key) {
  std::string s = "command ";
  s += name;
  s += " missing required key ";
  s += key;
  return s;
}

std::string bytes_payload_reason(std::string_view name, std::string_view key) {
  std::string s = "command ";
  s += name;
  s += " expected a value for key ";
  s += key;
  s += " but the IPC call used a bytes payload";
  return s;
}

shell::Reply invalid_args_reply(std::string_view name, std::string_view key,
                                std::string_view reason) {
  return shell::Reply::failure(invalid_args_text(name, key, reason));
}

json::Value parse_payload(const std::string& text) {
  auto v = json::parse(text);
  // A null Value has no members, so find() gives nullptr for every key: a required argument then
  // fails as a missing key, while an optional one decodes as empty.
  if (!v) return json::Value{};
  return std::move(*v);
}

void registration_mismatch(const std::string& name, std::size_t keys, std::size_t params) {
  std::fprintf(stderr, "command %s registered with %zu keys for %zu page parameters\n",
               name.c_str(), keys, params);
  std::abort();
}

void duplicate_registration(const std::string& name) {
  std::fprintf(stderr, "command %s registered twice\n", name.c_str());
  std::abort();
}

}  // namespace detail

std::string not_found_text(std::string_view name) {
  std::string s = "Command ";
  s += name;
  s += " not found";
  return s;
}

const CommandEntry* Registry::find(std::string_view name) const {
  for (const auto& e : entries_) {
    // The pointer refers into the vector, so adding another command may invalidate it; register
    // everything before looking up entries to keep.
    if (e.name == name) return &e;
  }
  return nullptr;
}

Registry all_commands() {
  Registry r;
  commands::register_workspace(r);
  commands::register_projects(r);
  commands::register_counters(r);
  commands::register_timer(r);
  commands::register_notes(r);
  commands::register_annotations(r);
  commands::register_patterns(r);
  commands::register_export(r);
  return r;
}

CommandHandler::CommandHandler(Registry registry, SharedState& state, shell::AppHandle& app,
                               shell::TaskRuntime& runtime)
    : registry_(std::move(registry)), state_(state), app_(app), runtime_(runtime) {}

bool CommandHandler::handle(shell::CommandCall& call) {
  const CommandEntry* entry = registry_.find(call.name);
  // This test comes before anything is moved out of the call, so the caller can still answer it.
  if (entry == nullptr) return false;

  if (entry->mode == Mode::Sync) {
    auto reply = std::move(call.reply);
    reply(entry->run(call, &app_, state_));
    return true;
  }

  // The task owns the call; the registry outlives every task (it lives as long as the handler,
  // which the shell keeps for the whole process).
  auto owned = std::make_shared<shell::CommandCall>(std::move(call));
  runtime_.spawn([entry, owned, app = &app_, state = &state_] {
    auto reply = std::move(owned->reply);
    reply(entry->run(*owned, app, *state));
  });
  // True means the command was found, not that it succeeded; a failure travels in the reply.
  return true;
}

}  // namespace purlwick_lib::bridge
