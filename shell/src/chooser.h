#pragma once
// Native file dialogs, shown on the main thread and answered through a callback.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/services.h"

namespace shell::detail {

struct ChooserRequest {
  enum class Kind { Folder, Open, Save };
  Kind kind = Kind::Open;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string suggested_name;  // save only
};

// Empty when the user dismissed the dialog.
using ChooserDone = std::function<void(std::vector<std::filesystem::path>)>;

// Main thread only. `done` runs exactly once, on the main thread.
void show_chooser(GtkWindow* parent, const ChooserRequest& request, ChooserDone done);

// "*.[pP][dD][fF]": GTK 3 patterns are case-sensitive.
std::string extension_pattern(const std::string& extension);

}  // namespace shell::detail
