/*
 * Carries calls from page script to native code and checks the messages. make_bridge_token creates
 * the secret, bridge_script embeds it in the script, and read_envelope accepts a message only if
 * it brings the same one back, so both must be given the same token. Arguments travel as JSON text
 * inside the message; parse_json turns such text into a script value.
 */
#include "ipc.h"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <optional>

namespace shell {

// 16 random bytes become 32 lowercase hex digits; a byte of 10 is written as "0a".
std::string make_bridge_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    // getrandom may fill part of the buffer or be interrupted, so only positive counts advance and
    // the loop asks for the remainder.
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string out;
  char hex[3];
  for (auto b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

std::string bridge_script(std::string_view token) {
  // The token lives in this closure only; the page sees just `invoke`.
  std::string s = R"JS((() => {
  const mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.purlwick;
  if (!mh) return;
  const post = mh.postMessage.bind(mh);
  const token = ")JS";
  // The token goes unescaped into a JavaScript string literal, so it must hold no quote, backslash
  // or line break; hex digits fit.
  s += token;
  // JSON.stringify gives undefined for a function, which is sent as "{}", while a cyclic object
  // rejects the promise. The drag listeners run in the capture phase, ahead of handlers on the
  // target, and test only the pressed element itself, not its ancestors.
  s += R"JS(";
  const text = (e) => (e !== null && typeof e === "object" && typeof e.message === "string") ? e.message : String(e);
  const invoke = (cmd, args) => {
    // The arguments become JSON text here, once; the native command reads that text.
    let json;
    try {
      json = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(text(e));
    }
    return post({ cmd, args: json === undefined ? "{}" : json, token })
      .then((v) => (v === undefined ? null : v), (e) => { throw text(e); });
  };
  Object.defineProperty(window, "__PURLWICK_IPC__", {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
  // Drag region: a press arms, the first motion with the button held starts the move (so a
  // double press can still be seen), a double press toggles maximized.
  let armed = false;
  window.addEventListener("mousedown", (e) => {
    armed = false;
    if (e.button !== 0) return;
    const t = e.target;
    if (!(t instanceof Element) || !t.hasAttribute("data-shell-drag-region")) return;
    if (e.detail === 2) {
      invoke("shell:window|internal_toggle_maximize", {}).catch(() => {});
    } else {
      armed = true;
    }
  }, true);
  window.addEventListener("mousemove", (e) => {
    if (!armed) return;
    armed = false;
    if (e.buttons & 1) invoke("shell:window|start_dragging", {}).catch(() => {});
  }, true);
  window.addEventListener("mouseup", () => { armed = false; }, true);
})();
)JS";
  return s;
}

namespace {
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  JscValuePtr v(jsc_value_object_get_property(object, name));
  // The type check comes first because the conversion below would turn a number or an object into
  // text too.
  if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
  GCharPtr text(jsc_value_to_string(v.get()));
  return std::string(text.get());
}
}  // namespace

std::expected<Envelope, std::string> read_envelope(JSCValue* message, std::string_view token) {
  auto refused = std::unexpected(std::string(kRefusedText));
  if (message == nullptr || !jsc_value_is_object(message) || jsc_value_is_array(message)) return refused;

  auto tok = string_property(message, "token");
  // An empty expected token refuses everything; otherwise a message with an empty token would
  // match.
  if (token.empty() || !tok || *tok != token) return refused;
  auto cmd = string_property(message, "cmd");
  if (!cmd) return refused;

  Envelope env;
  env.cmd = std::move(*cmd);
  JscValuePtr args(jsc_value_object_get_property(message, "args"));
  // A missing "args" reads as undefined and counts as no arguments; null or a number is refused.
  if (!args || jsc_value_is_undefined(args.get())) {
    env.args_json = "{}";
  } else if (auto text = string_property(message, "args")) {
    env.args_json = std::move(*text);
  } else {
    return refused;
  }
  return env;
}

JscValuePtr parse_json(JSCContext* ctx, const std::string& json) {
  JscValuePtr v(jsc_value_new_from_json(ctx, json.c_str()));
  if (jsc_context_get_exception(ctx) != nullptr) {
    // An exception left in the context would still be there at the next check.
    jsc_context_clear_exception(ctx);
    v.reset();
  }
  if (!v) v.reset(jsc_value_new_null(ctx));
  return v;
}

}  // namespace shell
