#pragma once
// One call from the page to an application command, as the shell hands it over.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

struct Reply {
  bool ok = false;
  std::string json;   // ok: the result as JSON text
  std::string error;  // not ok: the error's own text, handed to the page as it is

  static Reply value(std::string json) { return {true, std::move(json), {}}; }
  static Reply failure(std::string text) { return {false, {}, std::move(text)}; }
};

struct CommandCall {
  std::string name;
  // The page's arguments as the JSON text it sent (normally an object), or a raw-bytes payload.
  std::variant<std::string, std::vector<std::uint8_t>> payload;
  // Answer exactly once, from any thread.
  std::function<void(Reply)> reply;
};

// Returns false (without touching `call`) when the name is not an application command; the
// shell then answers "Command <name> not found" itself.
using CommandHandlerFn = std::function<bool(CommandCall& call)>;

}  // namespace shell
