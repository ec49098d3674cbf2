// The running application: window, web view, page scheme, bridge and the shell's services.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "chooser.h"
#include "shell/task_pool.h"
#include "shell_gtk/app.h"
#include "shell_gtk/fs_scope.h"
#include "shell_gtk/ipc.h"

namespace shell {

namespace {

// Registered with the web context in open_window. kOrigin has to begin with this same name, or the
// start page would be requested under a scheme that has no handler.
constexpr const char* kScheme = "purlwick";
constexpr std::string_view kOrigin = "purlwick://localhost/";

// Strings that GLib and JavaScriptCore hand over must go back through g_free, not delete, so
// GCharPtr pairs them with this deleter.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

std::string json_quote(std::string_view s) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xC3 would be negative, pass
  // the `< 0x20` test below and be escaped as a control character.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Runs `fn` on the main thread: at once when called there, else queued to the main loop.
void on_main(std::function<void()> fn) {
  // The closure moves to the heap because it may run after this function has returned. The destroy
  // callback passed below frees it once GLib drops the source, whether it ran at once or from the
  // queue.
  auto* box = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Asks whether the calling thread owns the default main context right now, as it does while
// dispatching from the main loop. It does not compare against a stored thread id.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// One page call waiting for its answer. Answered and freed on the main thread only, since the
// reply object belongs to WebKit's main-thread machinery.
class PendingReply {
 public:
  // Takes its own references on the reply and the context, so both outlive the WebKit callback
  // that supplied them. The destructor drops them, which is why copying is deleted: a copy would
  // release each one twice.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx)
      : reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(ctx_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Parses the command's JSON in the page's own context and resolves the call with the resulting
  // value. Text that does not parse turns into an error answer, so the page still hears back.
  void value_json(const std::string& json) {
    JSCValue* v = jsc_value_new_from_json(ctx_, json.c_str());
    if (jsc_context_get_exception(ctx_) != nullptr) {
      // The parse failure is left as a pending exception on the page's context; it is cleared here
      // so that it does not linger there after this call.
      jsc_context_clear_exception(ctx_);
      if (v) g_object_unref(v);
      error("the command's answer is not valid JSON");
      return;
    }
    // A null result without an exception is answered as JavaScript null, since the return call
    // below needs a value object.
    if (v == nullptr) v = jsc_value_new_null(ctx_);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  void error(const std::string& text) {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
  }
  // A command's error value is JSON (always a string here); the page gets its text.
  void error_json(const std::string& json) {
    // The text \"no such file\" with its JSON quotes reaches the page as plain no such file.
    // Anything that is not a JSON string, malformed text included, is passed on unparsed.
    JscValuePtr v(jsc_value_new_from_json(ctx_, json.c_str()));
    if (jsc_context_get_exception(ctx_) != nullptr) jsc_context_clear_exception(ctx_);
    if (v && jsc_value_is_string(v.get())) {
      GCharPtr text(jsc_value_to_string(v.get()));
      error(text.get());
    } else {
      error(json);
    }
  }
  // r.ok picks the channel: true resolves the page's promise with the value, false rejects it with
  // the error text.
  void answer(const Reply& r) {
    if (r.ok) {
      value_json(r.json);
    } else {
      error_json(r.json);
    }
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

// A blocking wait of a worker for a dialog shown on the main thread.
struct DialogWait {
  std::mutex mutex;  // guards done and picked
  std::condition_variable cv;
  bool done = false;
  std::vector<std::filesystem::path> picked;

  // The first call wins and later ones are ignored. Both the user's answer and shutdown() can
  // arrive here for the same wait, and the second must not replace paths the worker may already be
  // reading.
  void finish(std::vector<std::filesystem::path> p) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      picked = std::move(p);
    }
    // Notified after the lock is released, so the woken worker does not run straight into a mutex
    // that is still held.
    cv.notify_all();
  }
};

// Reads one numeric property without coercion: {value: 2} gives 2, while {value: "2"}, a missing
// key or arguments that are not an object give nullopt.
std::optional<double> number_arg(JSCValue* args, const char* key) {
  if (args == nullptr || !jsc_value_is_object(args)) return std::nullopt;
  JscValuePtr v(jsc_value_object_get_property(args, key));
  if (!v || !jsc_value_is_number(v.get())) return std::nullopt;
  return jsc_value_to_double(v.get());
}

// Anything but a real boolean true counts as false, including a missing key, 1 or "true".
bool bool_arg(JSCValue* args, const char* key) {
  if (args == nullptr || !jsc_value_is_object(args)) return false;
  JscValuePtr v(jsc_value_object_get_property(args, key));
  return v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
}

// Same strictness as number_arg: a number or null is not converted to text, so the caller can tell
// a wrong type from an empty string.
std::optional<std::string> string_arg(JSCValue* args, const char* key) {
  if (args == nullptr || !jsc_value_is_object(args)) return std::nullopt;
  JscValuePtr v(jsc_value_object_get_property(args, key));
  if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
  GCharPtr s(jsc_value_to_string(v.get()));
  return std::string(s.get());
}

// [{name, extensions: [..]}] as the page sends it.
std::vector<FileFilter> filters_arg(JSCValue* args) {
  std::vector<FileFilter> out;
  if (args == nullptr || !jsc_value_is_object(args)) return out;
  JscValuePtr list(jsc_value_object_get_property(args, "filters"));
  if (!list || !jsc_value_is_array(list.get())) return out;
  // An array is also an object, so its length can be read with the same helper as a named
  // argument.
  auto length = number_arg(list.get(), "length").value_or(0);
  for (guint i = 0; i < static_cast<guint>(length); ++i) {
    JscValuePtr item(jsc_value_object_get_property_at_index(list.get(), i));
    if (!item || !jsc_value_is_object(item.get())) continue;
    FileFilter f;
    f.name = string_arg(item.get(), "name").value_or("");
    JscValuePtr exts(jsc_value_object_get_property(item.get(), "extensions"));
    if (exts && jsc_value_is_array(exts.get())) {
      auto n = number_arg(exts.get(), "length").value_or(0);
      for (guint k = 0; k < static_cast<guint>(n); ++k) {
        JscValuePtr e(jsc_value_object_get_property_at_index(exts.get(), k));
        if (e && jsc_value_is_string(e.get())) {
          GCharPtr s(jsc_value_to_string(e.get()));
          f.extensions.emplace_back(s.get());
        }
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Resolves the running binary through the Linux /proc link, so the result does not depend on the
// working directory or on how the program was started. Gives nullopt if the link cannot be read.
std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

// With package "app": /usr/bin gives /usr/lib/app whether or not it exists; /opt/x/bin gives
// /opt/x/lib/app only if that is a folder, otherwise /opt/x/bin itself; a build folder such as
// /work/build is returned as it is.
std::filesystem::path resource_dir_for(const std::filesystem::path& executable_dir,
                                       const std::string& package_name) {
  // An installed program keeps its resources in the library folder of its prefix: always for
  // the system's bin folders, and for any other bin folder (another prefix, a staging root)
  // once that library folder exists.
  static const std::set<std::filesystem::path> system_bins = {"/usr/bin", "/usr/local/bin", "/bin"};
  auto dir = executable_dir.lexically_normal();
  // A trailing slash leaves the path with an empty last part. Dropping it turns /usr/bin/ into
  // /usr/bin; without that the set lookup and the "bin" comparison would both miss.
  if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();
  const auto installed = dir.parent_path() / "lib" / package_name;
  if (system_bins.contains(dir)) return installed;
  // The error_code overload makes an unreadable or absent folder count as "not a directory"
  // instead of throwing.
  std::error_code ec;
  if (dir.filename() == "bin" && std::filesystem::is_directory(installed, ec)) return installed;
  return dir;
}

class Runtime;

// Gives commands a plain call that returns the user's choice. Every request goes through
// Runtime::choose_blocking, so the caller is held until the dialog is answered or the shell shuts
// down.
class GtkDialogs final : public DialogService {
 public:
  explicit GtkDialogs(Runtime& rt) : rt_(rt) {}
  std::optional<std::filesystem::path> pick_folder() override;
  std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> save_file(const std::string& suggested_name,
                                                 const std::vector<FileFilter>& filters) override;

 private:
  // Reduces the picked list to one path. An empty list, whether from a cancelled dialog or from
  // shutdown, becomes nullopt, so callers cannot tell the two apart.
  std::optional<std::filesystem::path> first(detail::ChooserRequest request);
  Runtime& rt_;
};

// Owns the window, the web view and everything the page can reach. Assets go out through
// on_scheme_request; page calls come in through on_message and handle_message, which sends
// "shell:" calls to a member function on the main thread and the rest to the application's
// handler. That handler may answer later from a worker, and the answer is brought back to the main
// thread. Picked paths widen scope_, which fs_read_file consults. GTK and WebKit callbacks hold a
// raw pointer to this object, so it has to outlive the main loop.
class Runtime final : public AppHandle {
 public:
  // Members are initialised in declaration order, not in the order written here. context_ must
  // stay declared before permissions_, which is built from the grants already moved into context_.
  Runtime(Context context, std::set<std::string> services, bool automation)
      : context_(std::move(context)),
        services_(std::move(services)),
        permissions_(context_.grants),
        automation_(automation),
        token_(make_bridge_token()),
        dialogs_(*this) {}

  ~Runtime() override {
    // The timer's callback holds a raw pointer to this object, so a pending one must be removed
    // before the memory goes away.
    if (close_timeout_ != 0) g_source_remove(close_timeout_);
  }

  DialogService& dialogs() override { return dialogs_; }

  std::optional<std::filesystem::path> resource_dir() const override {
    auto dir = executable_dir();
    if (!dir) return std::nullopt;
    return resource_dir_for(*dir, context_.package.package_name);
  }

  TaskRuntime& tasks() { return pool_; }
  // Builder::run calls this before open_window, so the handler is in place before the page can
  // send its first command.
  void set_handler(CommandHandlerFn h) { handler_ = std::move(h); }

  std::expected<void, std::string> open_window();

  // Blocks a worker until the user answers a dialog shown on the main thread.
  std::vector<std::filesystem::path> choose_blocking(const detail::ChooserRequest& request);

  // After the loop: release workers still waiting for a dialog.
  void shutdown() {
    // stopped_ and the list change under one lock. A worker in choose_blocking either registered
    // earlier and is released here with no paths, or sees stopped_ and does not wait at all.
    std::lock_guard lock(waits_mutex_);
    stopped_ = true;
    for (auto& w : waits_) w->finish({});
    waits_.clear();
  }

 private:
  using ShellOp = void (Runtime::*)(JSCValue* args, std::shared_ptr<PendingReply> reply);

  // Looks at the address the view shows at the moment of the call, so it is asked for each
  // message. Without a view or an address the answer is no.
  bool page_is_ours() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri != nullptr && std::string_view(uri).starts_with(kOrigin);
  }

  // Choosing a path in a dialog is what grants access to it: a folder is allowed as a folder, an
  // opened or saved file as a file. The chooser callbacks call this before they deliver the
  // answer, so the page or command can use the path as soon as it learns of it.
  void remember_picks(const detail::ChooserRequest& request,
                      const std::vector<std::filesystem::path>& picked) {
    for (const auto& p : picked) {
      if (request.kind == detail::ChooserRequest::Kind::Folder) {
        scope_.allow_folder(p);
      } else {
        scope_.allow_file(p);
      }
    }
  }

  // --- GTK and WebKit callbacks
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);
  void shell_call(const Envelope& env, std::shared_ptr<PendingReply> reply);

  // Closing: let the page flush what it holds (at most ~2 s), then destroy the window.
  void request_close();
  void finish_close();

  // --- shell services the page calls
  void window_close(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_minimize(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_toggle_maximize(JSCValue*, std::shared_ptr<PendingReply> r);
  void window_start_dragging(JSCValue*, std::shared_ptr<PendingReply> r);
  void webview_set_zoom(JSCValue* args, std::shared_ptr<PendingReply> r);
  void dialog_open(JSCValue* args, std::shared_ptr<PendingReply> r);
  void fs_read_file(JSCValue* args, std::shared_ptr<PendingReply> r);

  // Maps "service|operation" to the service it depends on and the member function that carries it
  // out; shell_call is the reader.
  static const std::map<std::string, std::pair<std::string, ShellOp>>& shell_ops();

  Context context_;
  std::set<std::string> services_;
  PermissionSet permissions_;
  bool automation_;
  // Made once per Runtime, written into the injected bridge script and compared in read_envelope,
  // so a message has to carry the value given to the page.
  std::string token_;
  // Copied from the window's configuration in open_window; permissions are looked up under this
  // label.
  std::string window_label_;
  // Paths fs_read_file may open. Within this class it grows only through remember_picks.
  FsScope scope_;
  GtkDialogs dialogs_;
  CommandHandlerFn handler_;  // declared before pool_: tasks may use it until the pool joins
  TaskPool pool_;

  // window_ and view_ are both set to null in on_destroy, since GTK frees the widgets; code that
  // can run after closing has to check them or destroyed_ first.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Set by the first close request and never reset, so the flush and its timer are started once.
  bool closing_ = false;
  bool destroyed_ = false;
  // Id of the pending flush timer, 0 when there is none. Whoever ends the timer must zero it, or a
  // later g_source_remove would act on a stale id.
  guint close_timeout_ = 0;

  // The last primary press, for a window move started by the page.
  bool button_held_ = false;
  double press_x_root_ = 0;
  double press_y_root_ = 0;
  guint32 press_time_ = 0;

  std::mutex waits_mutex_;  // guards waits_ and stopped_
  std::vector<std::shared_ptr<DialogWait>> waits_;
  bool stopped_ = false;
};

// ---------------------------------------------------------------- dialogs for commands

std::optional<std::filesystem::path> GtkDialogs::first(detail::ChooserRequest request) {
  auto picked = rt_.choose_blocking(request);
  if (picked.empty()) return std::nullopt;
  return picked.front();
}

std::optional<std::filesystem::path> GtkDialogs::pick_folder() {
  // The false in these requests is the `multiple` flag: one path at most, which fits first().
  return first({detail::ChooserRequest::Kind::Folder, false, {}, {}});
}

std::optional<std::filesystem::path> GtkDialogs::open_file(const std::vector<FileFilter>& filters) {
  return first({detail::ChooserRequest::Kind::Open, false, filters, {}});
}

std::optional<std::filesystem::path> GtkDialogs::save_file(const std::string& suggested_name,
                                                           const std::vector<FileFilter>& filters) {
  return first({detail::ChooserRequest::Kind::Save, false, filters, suggested_name});
}

// Waits in one of two ways. A worker queues the dialog to the main thread and sleeps on a
// condition variable; the main thread cannot sleep, as it has to draw the dialog, so it runs a
// nested loop instead. An empty result means no choice, a window already gone or a shutdown.
std::vector<std::filesystem::path> Runtime::choose_blocking(const detail::ChooserRequest& request) {
  auto wait = std::make_shared<DialogWait>();
  if (on_main_thread()) {
    // A caller on the main thread itself: spin a nested loop until the answer.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    detail::show_chooser(GTK_WINDOW(window_), request,
                         [this, wait, loop, request](std::vector<std::filesystem::path> p) {
                           remember_picks(request, p);
                           wait->finish(std::move(p));
                           g_main_loop_quit(loop);
                         });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // Read without the mutex: the callback that filled it ran on this same thread, inside the loop
    // that has just ended.
    return wait->picked;
  }
  {
    std::lock_guard lock(waits_mutex_);
    // Checked under the lock that guards the registration below; otherwise shutdown() could empty
    // the list in between and leave this worker waiting with nobody to wake it.
    if (stopped_) return {};
    waits_.push_back(wait);
  }
  // The request is captured by value because shutdown() can release the worker, and end the life
  // of its argument, before this closure or the dialog's callback is done with it.
  on_main([this, wait, request] {
    // The window may have been destroyed while this was queued. Finishing with no paths releases
    // the worker without giving the chooser a dead parent.
    if (destroyed_) {
      wait->finish({});
      return;
    }
    detail::show_chooser(GTK_WINDOW(window_), request,
                         [this, wait, request](std::vector<std::filesystem::path> p) {
                           remember_picks(request, p);
                           wait->finish(std::move(p));
                         });
  });
  std::unique_lock lock(wait->mutex);
  // The predicate covers spurious wake-ups and an answer that arrived before the wait began; in
  // the latter case it returns at once.
  wait->cv.wait(lock, [&] { return wait->done; });
  auto picked = wait->picked;
  // Released before waits_mutex_ is taken. shutdown() holds waits_mutex_ while finish() takes the
  // wait's mutex, so holding both here in the opposite order could deadlock.
  lock.unlock();
  {
    std::lock_guard wl(waits_mutex_);
    std::erase(waits_, wait);
  }
  return picked;
}

// ---------------------------------------------------------------- window and web view

std::expected<void, std::string> Runtime::open_window() {
  if (context_.windows.size() != 1) return std::unexpected("the shell opens exactly one window");
  if (context_.assets == nullptr) return std::unexpected("no page assets");
  const WindowConfig& wc = context_.windows.front();
  window_label_ = wc.label;

  // Web storage and cache live in per-user folders named after the application identifier, so a
  // changed identifier starts with empty storage.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), context_.identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), context_.identifier.c_str(), nullptr));
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr);
  WebKitWebContext* web_context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(web_context, kScheme, &Runtime::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Lets WebKit treat the page as a secure context, which some web features demand; the CORS entry
  // below lets scripts make cross-origin style requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(&Runtime::on_automation_started), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler name has to match the detail after "::" in the signal below, or messages would
  // arrive with no callback attached.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "purlwick", nullptr)) {
    return std::unexpected("cannot register the script message handler");
  }
  g_signal_connect(content, "script-message-with-reply-received::purlwick",
                   G_CALLBACK(&Runtime::on_message), this);
  std::string script = bridge_script(token_);
  // Injected before any page script runs, so the bridge is there from the first line. Only the top
  // frame gets it; embedded frames do not receive the script or its token.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  // These properties can be set only at construction, so the context, content manager and
  // automation flag must all be ready by now.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content,
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(content);
  g_object_unref(web_context);  // the view holds it

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Runtime::on_decide_policy), this);
  g_signal_connect(view_, "close", G_CALLBACK(&Runtime::on_view_close), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&Runtime::on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&Runtime::on_button), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, wc.title.c_str());
  gtk_window_set_default_size(win, wc.width, wc.height);
  GdkGeometry hints{};
  int mask = 0;
  // One given bound sets the mask for both axes, so the other needs a neutral value. A minimum
  // width of 640 alone gives 640 by 0; a maximum width alone leaves the height at G_MAXINT.
  if (wc.min_width || wc.min_height) {
    hints.min_width = wc.min_width.value_or(0);
    hints.min_height = wc.min_height.value_or(0);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (wc.max_width || wc.max_height) {
    hints.max_width = wc.max_width.value_or(G_MAXINT);
    hints.max_height = wc.max_height.value_or(G_MAXINT);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(win, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_decorated(win, wc.decorations);
  gtk_window_set_resizable(win, wc.resizable);
  gtk_window_set_accept_focus(win, wc.focus);

  if (context_.icon.rgba != nullptr && context_.icon.width > 0 && context_.icon.height > 0) {
    // The pixbuf refers to the pixels without copying them, so the icon buffer must stay valid
    // while GTK uses it. Rows are packed RGBA at four bytes a pixel: a 32-pixel-wide icon has a
    // row stride of 128.
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                               context_.icon.width, context_.icon.height,
                                               context_.icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(&Runtime::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&Runtime::on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  std::string url(kOrigin);
  url += wc.url.starts_with('/') ? wc.url.substr(1) : wc.url;
  webkit_web_view_load_uri(view_, url.c_str());

  if (wc.maximized) gtk_window_maximize(win);
  if (wc.visible) {
    gtk_widget_show_all(window_);
  } else {
    // The window stays hidden but the view inside is marked visible, so showing the window later
    // is enough to reveal the page.
    gtk_widget_show(GTK_WIDGET(view_));
  }
  return {};
}

// Answers every request for the custom scheme from the in-memory assets. An address outside
// kOrigin or an unknown path gets a 404 with an empty body, so the request is finished in either
// case.
void Runtime::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> body;
  std::string_view type = "application/octet-stream";
  if (uri != nullptr && std::string_view(uri).starts_with(kOrigin) && path != nullptr) {
    body = rt->context_.assets->lookup(path);
    if (body) type = content_type_for(path);
  }
  int status = body ? 200 : 404;
  // Gives the 404 a real empty string, so the size and data reads below work on both branches.
  if (!body) body.emplace();
  auto size = static_cast<gint64>(body->size());
  // g_bytes_new copies the data, so the stream stays valid after `body` goes out of scope at the
  // end of this function.
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
  // A string_view need not end in a null byte, and the C calls below require one.
  std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response, type_text.c_str());
  // Without an explicit header `fetch` sees no content type on a custom scheme.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_text.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Keeps the view on the application's own pages. Requests for a new window are dropped, as are
// navigations to other addresses; TRUE says the decision was made here, FALSE leaves it to
// WebKit's default.
gboolean Runtime::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    std::string_view uri = webkit_uri_request_get_uri(req);
    // Besides the application's own addresses, the blank page and inline srcdoc frames are let
    // through, since neither loads anything from elsewhere by its address.
    bool ours = uri.starts_with(kOrigin) || uri == "about:blank" || uri == "about:srcdoc";
    if (!ours) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Records where and when the primary button went down, which window_start_dragging needs later:
// the page's request comes as a message and carries no GDK event of its own.
gboolean Runtime::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) {
    rt->button_held_ = true;
    rt->press_x_root_ = event->x_root;
    rt->press_y_root_ = event->y_root;
    rt->press_time_ = event->time;
  } else if (event->type == GDK_BUTTON_RELEASE) {
    rt->button_held_ = false;
  }
  return FALSE;  // WebKit still gets the event
}

// A click on the window's close button starts the flush instead of destroying the window.
// Returning TRUE stops GTK's default, which would destroy it before the page could save.
gboolean Runtime::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Runtime*>(self)->request_close();
  return TRUE;  // the close procedure destroys the window itself
}

// Last step of closing, reached through gtk_widget_destroy in finish_close. The pointers are
// cleared before the loop is told to quit, so callbacks still to come see that the window is gone.
void Runtime::on_destroy(GtkWidget*, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  rt->destroyed_ = true;
  rt->window_ = nullptr;
  rt->view_ = nullptr;
  gtk_main_quit();
}

// Raised when the page closes itself from script; it takes the same flushing path as the window's
// own close button.
void Runtime::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<Runtime*>(self)->request_close();
}

void Runtime::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, rt->context_.product_name.c_str());
  // Parts missing from the version text keep their 0, so "1.2" is reported as 1.2.0.
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(rt->context_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Runtime::on_create_web_view), self);
}

// The automation session gets the view that open_window built, not a new one. WebKit expects such
// a view to have been created with is-controlled-by-automation set.
WebKitWebView* Runtime::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Runtime*>(self)->view_;
}

// Starts two racing routes to finish_close: the page's flush completing, and a timer for a page
// that hangs. Further requests while closing return at once, so repeated clicks do not stack up
// flushes.
void Runtime::request_close() {
  if (closing_ || destroyed_) return;
  closing_ = true;
  // Runs as the body of an async function, so the await holds the result back until the page's
  // flush settles. A missing function or a thrown error counts as done, so neither can hold the
  // window open.
  static constexpr const char* kFlush =
      "try { const f = window.__pwkFlush; if (typeof f === 'function') await f(); } catch (e) {} return null;";
  webkit_web_view_call_async_javascript_function(
      view_, kFlush, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        // The finish call is needed to collect the result or error, and both are only freed:
        // closing goes on whether the flush worked or not.
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v) g_object_unref(v);
        if (error) g_error_free(error);
        static_cast<Runtime*>(self)->finish_close();
      },
      this);
  close_timeout_ = g_timeout_add(
      2000,
      [](gpointer self) -> gboolean {
        auto* rt = static_cast<Runtime*>(self);
        // Zeroed first because returning G_SOURCE_REMOVE already ends this source; otherwise
        // finish_close would try to remove it a second time.
        rt->close_timeout_ = 0;
        rt->finish_close();
        return G_SOURCE_REMOVE;
      },
      this);
}

// When the flush wins, the timer is cancelled here. When the timer wins, the flush callback may
// still arrive later, and the destroyed_ check turns that second call into a no-op.
void Runtime::finish_close() {
  if (close_timeout_ != 0) {
    g_source_remove(close_timeout_);
    close_timeout_ = 0;
  }
  if (destroyed_ || window_ == nullptr) return;
  gtk_widget_destroy(window_);
}

// ---------------------------------------------------------------- the bridge

gboolean Runtime::on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Runtime*>(self)->handle_message(message, reply);
  // TRUE tells WebKit that the reply is taken care of, even if the answer is sent later.
  return TRUE;
}

// Checks come in order: the page's address, then the envelope and its token, and only then the
// command name. A failed check is answered with an error straight away, so nothing is dispatched
// for it.
void Runtime::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!page_is_ours()) {
    webkit_script_message_reply_return_error_message(reply, std::string(kRefusedText).c_str());
    return;
  }
  auto env = read_envelope(message, token_);
  if (!env) {
    webkit_script_message_reply_return_error_message(reply, env.error().c_str());
    return;
  }
  // Shell operations are started right here on the main thread. A shared_ptr is enough for their
  // reply, because a dialog's callback can simply keep a copy until the user answers.
  if (env->cmd.starts_with("shell:")) {
    shell_call(*env, std::make_shared<PendingReply>(reply, jsc_value_get_context(message)));
    return;
  }

  // The slot hands the pending reply to exactly one answer, which runs on the main thread.
  auto slot = std::make_shared<std::atomic<PendingReply*>>(
      new PendingReply(reply, jsc_value_get_context(message)));
  CommandCall call;
  call.name = env->cmd;
  call.payload = std::move(env->args_json);
  call.reply = [slot](Reply r) {
    // The atomic exchange lets one caller take the pointer, even if two threads answer together;
    // the others get null and leave. The winner's closure then owns the reply and deletes it after
    // answering.
    PendingReply* p = slot->exchange(nullptr);
    if (p == nullptr) return;
    on_main([p, r = std::move(r)] {
      p->answer(r);
      delete p;
    });
  };
  // A handler returns false for a name it does not know, and the page is told so. Had it already
  // replied, this second answer would find the slot empty and do nothing.
  if (!handler_ || !handler_(call)) {
    call.reply(Reply{false, json_quote("Command " + env->cmd + " not found")});
  }
}

const std::map<std::string, std::pair<std::string, Runtime::ShellOp>>& Runtime::shell_ops() {
  // operation -> (service that must be registered, or "" for the built-in ones; handler).
  // Only what the page calls: a granted operation missing here is refused like an ungranted one.
  static const std::map<std::string, std::pair<std::string, ShellOp>> ops = {
      {"window|close", {"", &Runtime::window_close}},
      {"window|minimize", {"", &Runtime::window_minimize}},
      {"window|toggle_maximize", {"", &Runtime::window_toggle_maximize}},
      {"window|internal_toggle_maximize", {"", &Runtime::window_toggle_maximize}},
      {"window|start_dragging", {"", &Runtime::window_start_dragging}},
      {"webview|set_zoom", {"", &Runtime::webview_set_zoom}},
      {"dialog|open", {"dialog", &Runtime::dialog_open}},
      {"fs|read_file", {"fs", &Runtime::fs_read_file}},
  };
  return ops;
}

// An operation runs only if its name parses, it is in the table, its service is registered and the
// window's label has permission. Each failure gives the same text, so the page cannot tell which
// condition was missing.
void Runtime::shell_call(const Envelope& env, std::shared_ptr<PendingReply> reply) {
  ShellCallName name;
  if (!parse_shell_call(env.cmd, name)) {
    reply->error(not_allowed_text(env.cmd));
    return;
  }
  std::string operation = name.service + "|" + name.op;
  const auto& ops = shell_ops();
  auto it = ops.find(operation);
  bool available = it != ops.end() &&
                   (it->second.first.empty() || services_.contains(it->second.first));
  // The window test also protects the operations: they use window_ and view_ without checking them
  // again.
  if (!available || window_ == nullptr ||
      !permissions_.allows(operation, window_label_, Origin::Local)) {
    reply->error(not_allowed_text(env.cmd));
    return;
  }
  (this->*(it->second.second))(env.args.get(), std::move(reply));
}

void Runtime::window_close(JSCValue*, std::shared_ptr<PendingReply> r) {
  // Answered before closing begins, so the page's call is settled while the page is still there to
  // receive it.
  r->value_json("null");
  request_close();
}

void Runtime::window_minimize(JSCValue*, std::shared_ptr<PendingReply> r) {
  gtk_window_iconify(GTK_WINDOW(window_));
  r->value_json("null");
}

void Runtime::window_toggle_maximize(JSCValue*, std::shared_ptr<PendingReply> r) {
  GtkWindow* win = GTK_WINDOW(window_);
  // A window fixed in size is left as it is, and the call still succeeds with null.
  if (gtk_window_get_resizable(win)) {
    if (gtk_window_is_maximized(win)) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
  }
  r->value_json("null");
}

void Runtime::window_start_dragging(JSCValue*, std::shared_ptr<PendingReply> r) {
  // From the original press point, so the window moves with the pointer from where it was
  // grabbed rather than jumping by the first motion.
  if (button_held_) {
    gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY,
                               static_cast<gint>(press_x_root_), static_cast<gint>(press_y_root_),
                               press_time_);
  }
  r->value_json("null");
}

void Runtime::webview_set_zoom(JSCValue* args, std::shared_ptr<PendingReply> r) {
  auto value = number_arg(args, "value");
  // NaN and the infinities are numbers to JavaScript, so they get past number_arg and need their
  // own test. A value of 1.5 shows the page at 150 percent.
  if (!value || !std::isfinite(*value) || *value <= 0) {
    r->error("invalid args `value` for command `set_zoom`: expected a positive number");
    return;
  }
  webkit_web_view_set_zoom_level(view_, *value);
  r->value_json("null");
}

// Does not block: the callback keeps the reply alive and answers when the user is done. A
// cancelled dialog gives null, a single choice gives a string, and `multiple` gives an array even
// for one path, such as ["/a/b.txt"].
void Runtime::dialog_open(JSCValue* args, std::shared_ptr<PendingReply> r) {
  detail::ChooserRequest request;
  request.kind = bool_arg(args, "directory") ? detail::ChooserRequest::Kind::Folder
                                             : detail::ChooserRequest::Kind::Open;
  request.multiple = bool_arg(args, "multiple");
  request.filters = filters_arg(args);
  detail::show_chooser(GTK_WINDOW(window_), request,
                       [this, r, request](std::vector<std::filesystem::path> picked) {
                         remember_picks(request, picked);
                         if (picked.empty()) {
                           r->value_json("null");
                         } else if (request.multiple) {
                           std::string out = "[";
                           for (std::size_t i = 0; i < picked.size(); ++i) {
                             if (i) out += ',';
                             out += json_quote(picked[i].string());
                           }
                           r->value_json(out + "]");
                         } else {
                           r->value_json(json_quote(picked.front().string()));
                         }
                       });
}

// Reads the whole file on the main thread and returns it as a JSON array of byte values, so binary
// content survives: the bytes 0x41 0xFF become [65,255]. Only paths that scope_ allows are opened.
void Runtime::fs_read_file(JSCValue* args, std::shared_ptr<PendingReply> r) {
  auto path = string_arg(args, "path");
  if (!path) {
    r->error("invalid args `path` for command `read_file`: expected a string");
    return;
  }
  if (!scope_.allows(*path)) {
    r->error("forbidden path: " + *path);
    return;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    r->error("failed to open file at path: " + *path);
    return;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out = "[";
  // A byte takes at most three digits and a comma, plus two brackets for the whole. For 2 bytes
  // that reserves 10 characters, so the string does not regrow while it is filled.
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Without the unsigned cast, bytes from 0x80 up could come out negative where char is signed.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  r->value_json(out + "]");
}

// ---------------------------------------------------------------- builder

Service fs_service() {
  return {"fs", [](AppHandle&) { return true; }};
}

Service dialog_service() {
  return {"dialog", [](AppHandle&) { return true; }};
}

Builder& Builder::service(Service s) {
  services_.push_back(std::move(s));
  return *this;
}

// The builder only holds a reference, so the state lives at least as long as the builder, which
// covers the whole of run().
Builder& Builder::manage(std::shared_ptr<void> state) {
  managed_.push_back(std::move(state));
  return *this;
}

// Keeps a single hook: a second call replaces the first. The hook runs after all services are set
// up, and returning false ends run() with an error.
Builder& Builder::setup(std::function<bool(AppHandle&)> hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::command_handler(std::function<CommandHandlerFn(AppHandle&, TaskRuntime&)> make) {
  make_handler_ = std::move(make);
  return *this;
}

Builder& Builder::allow_automation(bool allowed) {
  automation_ = allowed;
  return *this;
}

// Blocks until the window is destroyed. Services are set up first, then the application hook, then
// the command handler, and the window last, so no page runs against a half-built shell. Any
// failure before the loop returns an error text and no window is run.
std::expected<int, std::string> Builder::run(Context context) {
  // Without argv GTK names nothing; the package name becomes the program name and the window
  // class (WM_CLASS, the Wayland app id), which the desktop matches with its launcher entry.
  const std::string& program = context.package.package_name;
  // Has to come before gtk_init_check, which takes the program name into account; the window class
  // below is set after it so that initialisation does not overwrite it.
  if (!program.empty()) g_set_prgname(program.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  if (!program.empty()) gdk_set_program_class(program.c_str());
  std::set<std::string> names;
  for (const auto& s : services_) names.insert(s.name);
  // `program` refers into `context`, so it must not be used past this move. The service names are
  // collected beforehand because the Runtime takes them at construction.
  Runtime rt(std::move(context), std::move(names), automation_);
  for (const auto& s : services_) {
    if (s.setup && !s.setup(rt)) return std::unexpected("service " + s.name + " failed to initialise");
  }
  if (setup_ && !setup_(rt)) return std::unexpected("the application set-up failed");
  // The handler gets references to the Runtime and its pool, both local to this call, so it must
  // not be used after run() returns.
  if (make_handler_) rt.set_handler(make_handler_(rt, rt.tasks()));
  if (auto opened = rt.open_window(); !opened) return std::unexpected(opened.error());
  gtk_main();
  // Needed before `rt` is destroyed: its pool joins the workers, and one still waiting for a
  // dialog would never finish now that the loop has ended.
  rt.shutdown();
  return 0;
}

}  // namespace shell
