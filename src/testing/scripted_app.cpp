/*
 * Answers dialogs from a queue instead of a window. The three dialog methods each build a Call and
 * hand it to next(), which logs it and takes the following answer under one lock. push() and
 * reset() feed that queue and may run on other threads. ScriptedApp guards its resource folder
 * with a separate mutex.
 */
#include "testing/scripted_app.h"

#include <utility>

namespace purlwick_lib::testing {

ScriptedDialogs::ScriptedDialogs(std::vector<std::optional<Path>> answers)
    : answers_(std::move(answers)) {}

void ScriptedDialogs::answer(Path path) { push(std::move(path)); }

void ScriptedDialogs::dismiss() { push(std::nullopt); }

void ScriptedDialogs::push(std::optional<Path> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void ScriptedDialogs::reset(std::vector<std::optional<Path>> answers) {
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
  // used_ indexes answers_, so it restarts under the same lock; a stale index would skip new
  // answers.
  used_ = 0;
  calls_.clear();
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t ScriptedDialogs::pending() const {
  std::lock_guard lock(mutex_);
  // next() never moves used_ past the end, so this cannot wrap.
  return answers_.size() - used_;
}

std::optional<Path> ScriptedDialogs::next(Call call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
  // The call is already logged, so a dialog beyond the script still shows in calls(). used_ stays
  // put, leaving a later push() for the next dialog.
  if (used_ >= answers_.size()) return std::nullopt;
  return answers_[used_++];
}

std::optional<Path> ScriptedDialogs::pick_folder() { return next({Kind::PickFolder, {}, {}}); }

std::optional<Path> ScriptedDialogs::open_file(const std::vector<shell::FileFilter>& filters) {
  return next({Kind::OpenFile, filters, {}});
}

std::optional<Path> ScriptedDialogs::save_file(const std::string& suggested_name,
                                               const std::vector<shell::FileFilter>& filters) {
  return next({Kind::SaveFile, filters, suggested_name});
}

ScriptedApp::ScriptedApp(std::vector<std::optional<Path>> answers, std::optional<Path> resource_dir)
    : dialogs_(std::move(answers)), resource_dir_(std::move(resource_dir)) {}

std::optional<Path> ScriptedApp::resource_dir() const {
  std::lock_guard lock(mutex_);
  return resource_dir_;
}

void ScriptedApp::set_resource_dir(std::optional<Path> dir) {
  std::lock_guard lock(mutex_);
  resource_dir_ = std::move(dir);
}

}  // namespace purlwick_lib::testing
