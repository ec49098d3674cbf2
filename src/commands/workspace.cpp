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

struct LoadedFile {
  wsp::WsFs ws;
  fs::Path path;
  WorkspaceFile file;
};

// ws_fs, then read and parse workspace.json.
Result<LoadedFile> load(SharedState& state) {
  auto ws = wsp::ws_fs(state);
  if (!ws) return fail(ws.error());
  fs::Path path = wsp::workspace_json(ws->root);
  auto text = ws->backend->read_to_string(path);
  if (!text) return fail(text.error());
  auto file = json::read_file<WorkspaceFile>(*text);
  if (!file) return fail(PwkError::json(file.error()));
  return LoadedFile{std::move(*ws), std::move(path), std::move(*file)};
}

Result<void> store(const LoadedFile& loaded) {
  return loaded.ws.backend->write_atomic(loaded.path, json::write_pretty(loaded.file));
}

}  // namespace

Result<void> init_workspace_inner(const fs::Path& root, const fs::FsBackend& backend) {
  if (auto r = backend.create_dir_all(root / "projects"); !r) return r;
  if (auto r = backend.create_dir_all(root / "patterns"); !r) return r;
  fs::Path path = wsp::workspace_json(root);
  // A workspace.json from an earlier run or another computer is kept as it is, even unreadable.
  if (backend.exists(path)) return {};
  WorkspaceFile fresh;
  fresh.version = 1;
  fresh.theme = "latte";
  fresh.updated_at = util::time::now_rfc3339();
  return backend.write_atomic(path, json::write_pretty(fresh));
}

Result<std::optional<std::string>> get_workspace_path(SharedState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.state.workspace) return std::optional<std::string>{};
  return std::optional<std::string>(util::utf8::lossy(state.state.workspace->native()));
}

Result<std::string> choose_workspace(shell::AppHandle& app, SharedState& state) {
  std::optional<fs::Path> picked = app.dialogs().pick_folder();
  if (!picked) return fail(PwkError::not_found("No folder selected"));

  std::shared_ptr<fs::FsBackend> backend = std::make_shared<fs::NativeBackend>();
  if (auto r = init_workspace_inner(*picked, *backend); !r) return fail(r.error());

  std::string answer = util::utf8::lossy(picked->native());
  {
    std::lock_guard lock(state.mutex);
    state.state.workspace = std::move(*picked);
    state.state.backend = std::move(backend);
  }
  return answer;
}

Result<WorkspaceSettings> get_workspace_settings(SharedState& state) {
  auto loaded = load(state);
  if (!loaded) return fail(loaded.error());
  return WorkspaceSettings::of(loaded->file);
}

Result<void> update_workspace_settings(WorkspaceSettings settings, SharedState& state) {
  auto loaded = load(state);
  if (!loaded) return fail(loaded.error());
  // The themes have their own command; the settings never overwrite them.
  loaded->file.theme = std::move(settings.theme);
  loaded->file.last_open_project_id = std::move(settings.last_open_project_id);
  loaded->file.portrait_counters_bottom = settings.portrait_counters_bottom;
  loaded->file.updated_at = util::time::now_rfc3339();
  return store(*loaded);
}

Result<void> save_custom_themes(std::vector<CustomTheme> custom_themes, SharedState& state) {
  auto loaded = load(state);
  if (!loaded) return fail(loaded.error());
  loaded->file.custom_themes = std::move(custom_themes);
  loaded->file.updated_at = util::time::now_rfc3339();
  return store(*loaded);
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
