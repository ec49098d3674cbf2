/*
 * Lets a caller block for a file dialog's answer although GTK must run on the main thread. The
 * public calls build a request for first, which reduces the list from choose_blocking to one path
 * or nothing. A worker queues the dialog and sleeps on a shared Wait; a caller on the main thread
 * runs a nested loop instead. Picks enter the FsScope before the wait is finished with them, so
 * the scope already covers a path when the caller gets it.
 */
#include "dialog_service.h"

#include "g_ptr.h"
#include "main_thread.h"

namespace shell {

void remember_picks(FsScope& scope, const detail::ChooserRequest& request,
                    const std::vector<std::filesystem::path>& picked) {
  for (const auto& p : picked) {
    if (request.kind == detail::ChooserRequest::Kind::Folder) {
      scope.allow_folder(p);
    } else {
      scope.allow_file(p);
    }
  }
}

// The first answer wins: once shutdown has finished a wait with an empty list, a later one does
// not change it.
void GtkDialogService::Wait::finish(std::vector<std::filesystem::path> p) {
  {
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    picked = std::move(p);
  }
  cv.notify_all();
}

std::optional<std::filesystem::path> GtkDialogService::pick_folder() {
  return first({detail::ChooserRequest::Kind::Folder, false, {}, {}});
}

std::optional<std::filesystem::path> GtkDialogService::open_file(const std::vector<FileFilter>& filters) {
  return first({detail::ChooserRequest::Kind::Open, false, filters, {}});
}

std::optional<std::filesystem::path> GtkDialogService::save_file(const std::string& suggested_name,
                                                                 const std::vector<FileFilter>& filters) {
  return first({detail::ChooserRequest::Kind::Save, false, filters, suggested_name});
}

void GtkDialogService::shutdown() {
  // stopped_ and the list change under one lock, so a worker is either listed and released here or
  // sees stopped_ and returns empty.
  std::lock_guard lock(waits_mutex_);
  stopped_ = true;
  for (auto& w : waits_) w->finish({});
  waits_.clear();
}

std::optional<std::filesystem::path> GtkDialogService::first(const detail::ChooserRequest& request) {
  auto picked = choose_blocking(request);
  if (picked.empty()) return std::nullopt;
  return picked.front();
}

std::vector<std::filesystem::path> GtkDialogService::choose_blocking(const detail::ChooserRequest& request) {
  auto wait = std::make_shared<Wait>();
  if (on_main_thread()) {
    // A caller on the main thread itself: spin a nested loop until the answer.
    GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    detail::show_chooser(parent_(), request,
                         [this, wait, loop = loop.get(), request](std::vector<std::filesystem::path> p) {
                           remember_picks(scope_, request, p);
                           wait->finish(std::move(p));
                           g_main_loop_quit(loop);
                         });
    g_main_loop_run(loop.get());
    return wait->picked;
  }
  {
    std::lock_guard lock(waits_mutex_);
    if (stopped_) return {};
    waits_.push_back(wait);
  }
  // The lambdas hold their own wait and request, as shutdown may release the worker before they
  // run.
  on_main([this, wait, request] {
    GtkWindow* parent = parent_();
    if (parent == nullptr) {
      wait->finish({});
      return;
    }
    detail::show_chooser(parent, request, [this, wait, request](std::vector<std::filesystem::path> p) {
      remember_picks(scope_, request, p);
      wait->finish(std::move(p));
    });
  });
  std::unique_lock lock(wait->mutex);
  // The predicate also covers an answer that came before this wait began.
  wait->cv.wait(lock, [&] { return wait->done; });
  auto picked = wait->picked;
  // shutdown locks waits_mutex_ and then the wait's mutex; holding them here in the opposite order
  // could deadlock.
  lock.unlock();
  {
    std::lock_guard wl(waits_mutex_);
    std::erase(waits_, wait);
  }
  return picked;
}

}  // namespace shell
