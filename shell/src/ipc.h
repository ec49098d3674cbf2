#pragma once
// The page's side of the bridge (the script injected at document start) and the native reading
// of one posted message.

#include <jsc/jsc.h>

#include <expected>
#include <string>
#include <string_view>

#include "g_ptr.h"

namespace shell {

// A random per-run secret that only the injected script knows; a message without it did not
// come through the top frame's bridge.
std::string make_bridge_token();

// window.__PURLWICK_IPC__ and the drag-region handling, for the top frame of the page.
std::string bridge_script(std::string_view token);

struct Envelope {
  std::string cmd;
  // The arguments exactly as the page's JSON.stringify wrote them ("{}" when none were sent);
  // the command decodes this text itself, so the arguments are turned into text only once.
  std::string args_json;
};

// The text a refused message is answered with.
inline constexpr std::string_view kRefusedText = "bridge call refused: not from the application page";

// Reads the posted `{cmd, args: <JSON text>, token}`; refuses anything else, or a wrong token.
std::expected<Envelope, std::string> read_envelope(JSCValue* message, std::string_view token);

// `json` as a script value of `ctx`; null for text that is not JSON.
JscValuePtr parse_json(JSCContext* ctx, const std::string& json);

}  // namespace shell
