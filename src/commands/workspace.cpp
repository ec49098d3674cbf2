#include "commands/workspace.h"

#include <memory>
#include <mutex>
#include <utility>

#include "commands/register.h"
#include "fs/workspace.h"
#include "util/time.h"

namespace purlwick_lib::commands::workspace {

namespace {

namespace wsp = fs::workspace;

// Path bytes as UTF-8 text: every maximal invalid subsequence becomes one U+FFFD.
std::string lossy_utf8(const fs::Path& path) {
  const std::string& s = path.native();
  std::string out;
  out.reserve(s.size());
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const std::size_t n = s.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b == 0xE0) {
      width = 3, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      width = 3;
    } else if (b == 0xED) {
      width = 3, hi = 0x9F;
    } else if (b == 0xF0) {
      width = 4, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      width = 4;
    } else if (b == 0xF4) {
      width = 4, hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = j < n && byte(j) >= lo && byte(j) <= hi;
    if (valid) {
      ++j;
      for (std::size_t k = 2; k < width; ++k, ++j) {
        if (j >= n || byte(j) < 0x80 || byte(j) > 0xBF) {
          valid = false;
          break;
        }
      }
    }
    if (valid) {
      out.append(s, i, j - i);
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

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
  return std::optional<std::string>(lossy_utf8(*state.state.workspace));
}

Result<std::string> choose_workspace(shell::AppHandle& app, SharedState& state) {
  std::optional<fs::Path> picked = app.dialogs().pick_folder();
  if (!picked) return fail(PwkError::not_found("No folder selected"));

  std::shared_ptr<fs::FsBackend> backend = std::make_shared<fs::NativeBackend>();
  if (auto r = init_workspace_inner(*picked, *backend); !r) return fail(r.error());

  std::string answer = lossy_utf8(*picked);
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
