#include "shell_gtk/ipc.h"

#include <sys/random.h>

#include <array>
#include <cstdio>

namespace shell {

namespace {
struct GFreeDeleter {
  void operator()(char* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
}  // namespace

std::string make_bridge_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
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
  s += token;
  s += R"JS(";
  const text = (e) => (e !== null && typeof e === "object" && typeof e.message === "string") ? e.message : String(e);
  const invoke = (cmd, args) => {
    let body;
    try {
      body = JSON.stringify({ cmd, args: args === undefined ? {} : args, token });
    } catch (e) {
      return Promise.reject(text(e));
    }
    return post(body).then((v) => (v === undefined ? null : v), (e) => { throw text(e); });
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

std::expected<Envelope, std::string> read_envelope(JSCValue* message, std::string_view token) {
  auto refused = std::unexpected(std::string(kRefusedText));
  if (message == nullptr || !jsc_value_is_string(message)) return refused;
  GCharPtr body(jsc_value_to_string(message));
  JSCContext* ctx = jsc_value_get_context(message);
  JscValuePtr parsed(jsc_value_new_from_json(ctx, body.get()));
  if (jsc_context_get_exception(ctx) != nullptr) jsc_context_clear_exception(ctx);
  if (!parsed || !jsc_value_is_object(parsed.get())) return refused;

  JscValuePtr tok(jsc_value_object_get_property(parsed.get(), "token"));
  if (!tok || !jsc_value_is_string(tok.get())) return refused;
  GCharPtr tok_text(jsc_value_to_string(tok.get()));
  if (token.empty() || std::string_view(tok_text.get()) != token) return refused;

  JscValuePtr cmd(jsc_value_object_get_property(parsed.get(), "cmd"));
  if (!cmd || !jsc_value_is_string(cmd.get())) return refused;
  GCharPtr cmd_text(jsc_value_to_string(cmd.get()));

  Envelope env;
  env.cmd = cmd_text.get();
  env.args.reset(jsc_value_object_get_property(parsed.get(), "args"));
  if (!env.args || jsc_value_is_undefined(env.args.get())) {
    env.args.reset(jsc_value_new_object(ctx, nullptr, nullptr));
  }
  GCharPtr json(jsc_value_to_json(env.args.get(), 0));
  env.args_json = json ? json.get() : "{}";
  return env;
}

}  // namespace shell
