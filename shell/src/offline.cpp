/*
 * Builds WebKit content-blocker rules and installs them on a content manager. keep_offline starts
 * an asynchronous compile and runs a nested main loop until the callback has stored the result in
 * Compile, so the call behaves as a synchronous one.
 */
#include "offline.h"

#include "g_ptr.h"

namespace shell {

std::string offline_rules(std::string_view scheme) {
  // Order matters: ignore-previous-rules undoes only the rules before it, so the block comes
  // first.
  std::string rules = R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}})";
  // about: never leaves the process (about:blank frames); the others are the page's own data.
  for (std::string_view allowed : {scheme, std::string_view("data"), std::string_view("blob"),
                                   std::string_view("about")}) {
    // The scheme enters the pattern unescaped; "app" gives "^app:", which matches only at the
    // start of the URL.
    rules += R"(,{"trigger":{"url-filter":"^)";
    rules += allowed;
    rules += R"(:"},"action":{"type":"ignore-previous-rules"}})";
  }
  rules += "]";
  return rules;
}

namespace {
// Lives on keep_offline's stack; the callback's pointer stays valid because the loop runs until
// the callback quits it.
struct Compile {
  GMainLoopPtr loop{g_main_loop_new(nullptr, FALSE)};
  UserFilterPtr filter;
  std::string error;
};
}  // namespace

std::expected<void, std::string> keep_offline(WebKitUserContentManager* content,
                                              const std::filesystem::path& store_dir,
                                              std::string_view scheme) {
  GObjectPtr<WebKitUserContentFilterStore> store(
      webkit_user_content_filter_store_new(store_dir.c_str()));
  const std::string rules = offline_rules(scheme);
  GBytesPtr source(g_bytes_new(rules.data(), rules.size()));
  Compile compile;
  webkit_user_content_filter_store_save(
      store.get(), "offline", source.get(), nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Compile*>(data);
        GError* raw = nullptr;
        c->filter.reset(webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &raw));
        GErrorPtr error(raw);
        if (error) c->error = error->message;
        g_main_loop_quit(c->loop.get());
      },
      &compile);
  g_main_loop_run(compile.loop.get());
  if (!compile.filter) return std::unexpected("cannot compile the offline rules: " + compile.error);
  // The manager takes its own reference, so the filter outlives Compile.
  webkit_user_content_manager_add_filter(content, compile.filter.get());
  return {};
}

}  // namespace shell
