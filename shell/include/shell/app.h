#pragma once
// The application shell: one GTK window holding a web view that shows the embedded page, the
// script bridge between page and native code, the shell's own services and their permission
// check. Application code describes itself with a Context and starts it through a Builder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/command.h"
#include "shell/services.h"
#include "shell/permissions.h"

namespace shell {

struct WindowConfig {
  std::string label;
  std::string url;  // page path inside the assets, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> max_width, max_height;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Packaging settings; icon paths are relative to the application's own folder.
struct BundleConfig {
  std::vector<std::string> icons;
};

struct WindowIcon {
  const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes
  int width = 0;
  int height = 0;
};

// The fixed description of the application, built once before the loop starts.
struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the per-user data and cache folders; one instance runs per identifier
  std::string dev_url;     // recorded only; the window always shows the embedded assets
  std::vector<WindowConfig> windows;
  PackageInfo package;
  BundleConfig bundle;
  WindowIcon icon;
  const AssetsRecord* assets = nullptr;
  std::vector<Grant> grants;  // resolved grants of the page
};

// A named service registered on the builder; its set-up runs once the application exists.
struct Service {
  std::string name;
  std::function<bool(AppHandle&)> setup;
};

// The shell's file-system and dialog services with their default options.
Service fs_service();
Service dialog_service();

// The resource directory of a program whose executable lives in `executable_dir`: that folder,
// or <prefix>/lib/<package> for an executable installed in a system bin folder.
std::filesystem::path resource_dir_for(const std::filesystem::path& executable_dir,
                                       const std::string& package_name);

class Builder {
 public:
  Builder& service(Service s);
  // Kept alive until the loop has ended and every task has finished.
  Builder& manage(std::shared_ptr<void> state);
  Builder& setup(std::function<bool(AppHandle&)> hook);
  // Called once the application handle and task runtime exist; the result is the only handler.
  Builder& command_handler(std::function<CommandHandlerFn(AppHandle&, TaskRuntime&)> make);
  // Test builds only: lets WebKitWebDriver drive the window.
  Builder& allow_automation(bool allowed);

  // Opens the context's windows and runs the event loop until they are closed. Answers the
  // loop's exit status, or a text saying why the application could not be built or run. When
  // the application runs already, its window is brought to the front and this answers 0.
  std::expected<int, std::string> run(Context context);

 private:
  std::vector<Service> services_;
  std::vector<std::shared_ptr<void>> managed_;
  std::function<bool(AppHandle&)> setup_;
  std::function<CommandHandlerFn(AppHandle&, TaskRuntime&)> make_handler_;
  bool automation_ = false;
};

}  // namespace shell
