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
  // ok: the result's JSON text. !ok: the error value's JSON text (always a JSON string here).
  std::string json;
};

struct CommandCall {
  std::string name;
  // The page's arguments as JSON text (normally an object), or a raw-bytes payload.
  std::variant<std::string, std::vector<std::uint8_t>> payload;
  // Answer exactly once, from any thread.
  std::function<void(Reply)> reply;
};

// Returns false (without touching `call`) when the name is not an application command; the
// shell then answers "Command <name> not found" itself.
using CommandHandlerFn = std::function<bool(CommandCall& call)>;

}  // namespace shell
