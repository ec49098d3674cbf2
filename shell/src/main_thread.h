#pragma once
// GTK and WebKit are used from the main thread only; workers hop there with on_main.

#include <glib.h>

#include <functional>

namespace shell {

inline bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// Runs `fn` on the main thread: at once when called there, else queued to the main loop.
inline void on_main(std::function<void()> fn) {
  auto* box = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace shell
