#pragma once
// What application code may use of the shell: the dialog service, the resource directory, and
// the task runtime for asynchronous commands. No GTK type appears here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct FileFilter {
  std::string name;                     // e.g. "ZIP Archive"
  std::vector<std::string> extensions;  // without dots, e.g. {"zip"}
};

// Native dialogs. Callable from any non-main thread; blocks until the user answers.
// std::nullopt means the user dismissed the dialog.
class DialogService {
 public:
  virtual ~DialogService() = default;
  virtual std::optional<std::filesystem::path> pick_folder() = 0;
  virtual std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::filesystem::path> save_file(const std::string& suggested_name,
                                                         const std::vector<FileFilter>& filters) = 0;
};

// The running application as commands see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual DialogService& dialogs() = 0;
  // Folder of the executable's resources (where libpdfium.so is looked for first); may be absent.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
};

// Runs asynchronous commands off the main thread.
class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace shell
