/*
 * Sets up a workspace folder, and reads and changes its workspace.json for the page. Choosing a
 * folder prepares it on disk first and only then puts its path and backend into SharedState, under
 * the state's mutex. The settings and theme changes each hand a small lambda to update_file, which
 * passes on just success or the error. register_workspace ties these functions to the names the
 * page calls.
 */
#include "commands/workspace.h"

#include <memory>
#include <mutex>
#include <utility>

#include "commands/register.h"
#include "fs/workspace.h"
#include "util/time.h"
#include "util/utf8.h"

namespace purlwick_lib::commands::workspace {

namespace {

namespace wsp = fs::workspace;

// The one read-change-stamp-write of workspace.json.
template <class Change>
Result<void> update_file(SharedState& state, Change&& change) {
  auto updated = wsp::update<WorkspaceFile>(state, wsp::Hold::Brief, wsp::Owner::Workspace, {},
                                            wsp::workspace_json, std::forward<Change>(change));
  if (!updated) return fail(updated.error());
  return {};
}

}  // namespace

// A second run on the same folder writes no new record, because the check for an existing
// workspace.json returns before a fresh one is built. The first folder that cannot be made ends
// the setup.
Result<void> init_workspace_inner(const fs::Path& root, const fs::FsBackend& backend) {
  if (auto r = backend.create_dir_all(root / "projects"); !r) return r;
  if (auto r = backend.create_dir_all(root / "patterns"); !r) return r;
  wsp::remove_set_aside(backend, root);
  fs::Path path = wsp::workspace_json(root);
  // A workspace.json from an earlier run or another computer is kept as it is, even unreadable.
  if (backend.exists(path)) return {};
  WorkspaceFile fresh;
  fresh.version = 1;
  fresh.theme = "latte";
  fresh.updated_at = util::time::now_rfc3339();
  return fs::write_record(backend, path, fresh);
}

Result<std::optional<std::string>> get_workspace_path(SharedState& state) {
  std::lock_guard lock(state.mutex);
  // No workspace yet is a success holding an empty optional, so the caller can tell it from an
  // error.
  if (!state.state.workspace) return std::optional<std::string>{};
  return std::optional<std::string>(util::utf8::lossy(state.state.workspace->native()));
}

Result<std::string> choose_workspace(shell::AppHandle& app, SharedState& state) {
  std::optional<fs::Path> picked = app.dialogs().pick_folder();
  if (!picked) return fail(PwkError::not_found("No folder selected"));

  std::shared_ptr<fs::FsBackend> backend;
  {
    std::lock_guard lock(state.mutex);
    backend = state.new_backend();
  }
  // The disk work runs without the lock, and a failure returns before the state changes, so an
  // earlier workspace stays in use.
  if (auto r = init_workspace_inner(*picked, *backend); !r) return fail(r.error());

  // Taken now because picked is moved into the state below.
  std::string answer = util::utf8::lossy(picked->native());
  {
    // Path and backend change under one lock, so code holding the mutex never sees a new path with
    // the old backend.
    std::lock_guard lock(state.mutex);
    state.state.workspace = std::move(*picked);
    state.state.backend = std::move(backend);
  }
  return answer;
}

Result<WorkspaceSettings> get_workspace_settings(SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  auto file = fs::read_record<WorkspaceFile>(*ws->backend, wsp::workspace_json(ws->root));
  if (!file) return fail(file.error());
  return WorkspaceSettings::of(*file);
}

Result<void> update_workspace_settings(WorkspaceSettings settings, SharedState& state) {
  return update_file(state, [&](WorkspaceFile& file) -> Result<void> {
    // The themes have their own command; the settings never overwrite them.
    file.theme = std::move(settings.theme);
    // Replaced as it stands: an empty value clears the stored id.
    file.last_open_project_id = std::move(settings.last_open_project_id);
    file.portrait_counters_bottom = settings.portrait_counters_bottom;
    return {};
  });
}

Result<void> save_custom_themes(std::vector<CustomTheme> custom_themes, SharedState& state) {
  return update_file(state, [&](WorkspaceFile& file) -> Result<void> {
    file.custom_themes = std::move(custom_themes);
    return {};
  });
}

}  // namespace purlwick_lib::commands::workspace

namespace purlwick_lib::commands {

void register_workspace(bridge::Registry& r) {
  using bridge::Mode;
  namespace w = workspace;
  r.add<&w::get_workspace_path>("get_workspace_path", Mode::Sync, {});
  r.add<&w::choose_workspace>("choose_workspace", Mode::Async, {});
  r.add<&w::get_workspace_settings>("get_workspace_settings", Mode::Sync, {});
  r.add<&w::update_workspace_settings>("update_workspace_settings", Mode::Sync, {"settings"});
  r.add<&w::save_custom_themes>("save_custom_themes", Mode::Sync, {"customThemes"});
}

}  // namespace purlwick_lib::commands
