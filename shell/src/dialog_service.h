#pragma once
// The file dialogs that commands ask for from their worker threads, shown on the main thread
// over the window; what the user picks becomes readable by the page's file service.

#include <gtk/gtk.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "chooser.h"
#include "fs_scope.h"
#include "shell/services.h"

namespace shell {

// A picked folder opens that folder, a picked file that file.
void remember_picks(FsScope& scope, const detail::ChooserRequest& request,
                    const std::vector<std::filesystem::path>& picked);

class GtkDialogService final : public DialogService {
 public:
  // `parent` answers the window to show dialogs over, or nullptr once it is gone.
  GtkDialogService(FsScope& scope, std::function<GtkWindow*()> parent)
      : scope_(scope), parent_(std::move(parent)) {}

  std::optional<std::filesystem::path> pick_folder() override;
  std::optional<std::filesystem::path> open_file(const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> save_file(const std::string& suggested_name,
                                                 const std::vector<FileFilter>& filters) override;

  // After the loop: releases workers still waiting for a dialog, as if dismissed.
  void shutdown();

 private:
  // A worker's blocking wait for a dialog shown on the main thread.
  struct Wait {
    std::mutex mutex;  // guards done and picked
    std::condition_variable cv;
    bool done = false;
    std::vector<std::filesystem::path> picked;
    void finish(std::vector<std::filesystem::path> p);
  };

  std::optional<std::filesystem::path> first(const detail::ChooserRequest& request);
  std::vector<std::filesystem::path> choose_blocking(const detail::ChooserRequest& request);

  FsScope& scope_;
  std::function<GtkWindow*()> parent_;
  std::mutex waits_mutex_;  // guards waits_ and stopped_
  std::vector<std::shared_ptr<Wait>> waits_;
  bool stopped_ = false;
};

}  // namespace shell
