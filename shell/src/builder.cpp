// The running application: the builder's run assembles the window, the page scheme, the
// bridge and the shell's services around the application's context, then runs the loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <set>

#include "asset_scheme.h"
#include "bridge.h"
#include "dialog_service.h"
#include "fs_scope.h"
#include "g_ptr.h"
#include "offline.h"
#include "shell_services.h"
#include "shell/app.h"
#include "shell/task_pool.h"
#include "window.h"

namespace shell {

namespace {

// One running instance per identifier, through the session bus. Answers the registered
// application, or null when the identifier is unusable or the bus would not register it; the
// program then runs on its own, as it does when there is no session bus at all.
GObjectPtr<GtkApplication> register_instance(const std::string& identifier) {
  if (!g_application_id_is_valid(identifier.c_str())) return nullptr;
  GObjectPtr<GtkApplication> app(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, &error)) {
    GErrorPtr owned(error);
    g_warning("running without a single instance: %s", error->message);
    return nullptr;
  }
  return app;
}

std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

class Runtime final : public AppHandle {
 public:
  Runtime(Context context, std::set<std::string> services, bool automation)
      : context_(std::move(context)),
        automation_(automation),
        dialogs_(scope_, [this] { return window_ ? window_->gtk_window() : nullptr; }),
        services_(std::move(services), context_.grants, scope_),
        bridge_([this] { return window_ && window_->uri().starts_with(kOrigin); },
                [this](const Envelope& env, std::shared_ptr<PendingReply> reply) {
                  services_.call(env, std::move(reply));
                }) {}

  DialogService& dialogs() override { return dialogs_; }

  std::optional<std::filesystem::path> resource_dir() const override {
    auto dir = executable_dir();
    if (!dir) return std::nullopt;
    return resource_dir_for(*dir, context_.package.package_name);
  }

  TaskRuntime& tasks() { return pool_; }
  void set_handler(CommandHandlerFn h) { bridge_.set_handler(std::move(h)); }

  std::expected<void, std::string> open_window();
  // Brings the window to the front, for a later start of the same application.
  void present() {
    if (window_ && window_->alive()) window_->present();
  }

  // After the loop: release workers still waiting for a dialog.
  void shutdown() { dialogs_.shutdown(); }

 private:
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  Context context_;
  bool automation_;
  FsScope scope_;
  std::unique_ptr<Window> window_;
  GtkDialogService dialogs_;
  ShellServices services_;
  Bridge bridge_;  // holds the command handler: before pool_, since tasks use it until the pool joins
  TaskPool pool_;
};

std::expected<void, std::string> Runtime::open_window() {
  if (context_.windows.size() != 1) return std::unexpected("the shell opens exactly one window");
  if (context_.assets == nullptr) return std::unexpected("no page assets");
  const WindowConfig& wc = context_.windows.front();

  const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / context_.identifier;
  const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / context_.identifier;
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> web_context(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), nullptr)));
  register_asset_scheme(web_context.get(), *context_.assets);

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(&Runtime::on_automation_started), this);
  }

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (auto attached = bridge_.attach(content.get()); !attached) return attached;

  window_ = std::make_unique<Window>(wc, context_.icon, web_context.get(), content.get(), automation_,
                                     [] { gtk_main_quit(); });
  services_.set_window(window_.get());
  // After the view exists (an automation session may ask for it while the rules compile), before
  // anything loads.
  if (auto offline = keep_offline(content.get(), cache_dir / "content-filters", kScheme); !offline) return offline;

  std::string url(kOrigin);
  url += wc.url.starts_with('/') ? wc.url.substr(1) : wc.url;
  window_->load(url);
  window_->show(wc.visible, wc.maximized);
  return {};
}

void Runtime::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, rt->context_.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(rt->context_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Runtime::on_create_web_view), self);
}

WebKitWebView* Runtime::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* rt = static_cast<Runtime*>(self);
  return rt->window_ ? rt->window_->view() : nullptr;
}

}  // namespace

std::filesystem::path resource_dir_for(const std::filesystem::path& executable_dir,
                                       const std::string& package_name) {
  // An installed program keeps its resources in the library folder of its prefix: always for
  // the system's bin folders, and for any other bin folder (another prefix, a staging root)
  // once that library folder exists.
  static const std::set<std::filesystem::path> system_bins = {"/usr/bin", "/usr/local/bin", "/bin"};
  auto dir = executable_dir.lexically_normal();
  if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();
  const auto installed = dir.parent_path() / "lib" / package_name;
  if (system_bins.contains(dir)) return installed;
  std::error_code ec;
  if (dir.filename() == "bin" && std::filesystem::is_directory(installed, ec)) return installed;
  return dir;
}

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

Builder& Builder::manage(std::shared_ptr<void> state) {
  managed_.push_back(std::move(state));
  return *this;
}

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

std::expected<int, std::string> Builder::run(Context context) {
  // Without argv GTK names nothing; the package name becomes the program name and the window
  // class (WM_CLASS, the Wayland app id), which the desktop matches with its launcher entry.
  const std::string& program = context.package.package_name;
  if (!program.empty()) g_set_prgname(program.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  if (!program.empty()) gdk_set_program_class(program.c_str());
  // A later start hands its activation to the running instance and ends. The window itself is
  // not the application's: its class and app id stay the program's.
  GObjectPtr<GtkApplication> instance = register_instance(context.identifier);
  if (instance && g_application_get_is_remote(G_APPLICATION(instance.get()))) {
    return g_application_run(G_APPLICATION(instance.get()), 0, nullptr);
  }
  std::set<std::string> names;
  for (const auto& s : services_) names.insert(s.name);
  Runtime rt(std::move(context), std::move(names), automation_);
  if (instance) {
    g_signal_connect(instance.get(), "activate",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Runtime*>(self)->present(); }), &rt);
  }
  for (const auto& s : services_) {
    if (s.setup && !s.setup(rt)) return std::unexpected("service " + s.name + " failed to initialise");
  }
  if (setup_ && !setup_(rt)) return std::unexpected("the application set-up failed");
  if (make_handler_) rt.set_handler(make_handler_(rt, rt.tasks()));
  if (auto opened = rt.open_window(); !opened) return std::unexpected(opened.error());
  gtk_main();
  if (instance) g_signal_handlers_disconnect_by_data(instance.get(), &rt);
  rt.shutdown();
  return 0;
}

}  // namespace shell
