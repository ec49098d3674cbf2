#pragma once
// The page's side of the bridge (the script injected at document start) and the native reading
// of one posted message.

#include <jsc/jsc.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

// A random per-run secret that only the injected script knows; a message without it did not
// come through the top frame's bridge.
std::string make_bridge_token();

// window.__PURLWICK_IPC__ and the drag-region handling, for the top frame of the page.
std::string bridge_script(std::string_view token);

struct JscValueUnref {
  void operator()(JSCValue* v) const { g_object_unref(v); }
};
using JscValuePtr = std::unique_ptr<JSCValue, JscValueUnref>;

struct Envelope {
  std::string cmd;
  std::string args_json;  // the arguments as JSON text ("{}" when none were sent)
  JscValuePtr args;       // the same arguments as a script value
};

// The text a refused message is answered with.
inline constexpr std::string_view kRefusedText = "bridge call refused: not from the application page";

// Reads `JSON.stringify({cmd, args, token})`; refuses anything else, or a wrong token.
std::expected<Envelope, std::string> read_envelope(JSCValue* message, std::string_view token);

}  // namespace shell
