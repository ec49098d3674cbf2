/*
 * Describes each JSON record once, through a fields template that hands a visitor every key with a
 * reference to its member. CustomThemeColors nests in CustomTheme, and lists of themes nest both
 * in WorkspaceFile, the stored form, and in WorkspaceSettings, the form exchanged with the page.
 * WorkspaceSettings::of goes from stored to exchanged; the way back is member by member in
 * update_workspace_settings. A new setting therefore has to be added to both records, to of and to
 * that command.
 */
#pragma once
// workspace.json records and the workspace commands: choose and set up the folder, read and
// update the settings, save the user's custom themes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "fs/backend.h"
#include "json/record.h"
#include "shell/services.h"
#include "state/state.h"

namespace purlwick_lib::commands::workspace {

// All twelve colours are marked required, so a theme has no partial form. The values are plain
// strings, and this type does not check their format.
struct CustomThemeColors {
  std::string bg;
  std::string surface;
  std::string surface_alt;
  std::string border;
  std::string text;
  std::string text_muted;
  std::string primary;
  std::string primary_fg;
  std::string accent;
  std::string success;
  std::string warning;
  std::string danger;

  static constexpr std::string_view kRecordName = "CustomThemeColors";
  template <class V>
  void fields(V& v) {
    v.required("bg", bg);
    v.required("surface", surface);
    v.required("surface_alt", surface_alt);
    v.required("border", border);
    v.required("text", text);
    v.required("text_muted", text_muted);
    v.required("primary", primary);
    v.required("primary_fg", primary_fg);
    v.required("accent", accent);
    v.required("success", success);
    v.required("warning", warning);
    v.required("danger", danger);
  }
};

struct CustomTheme {
  std::string id;
  std::string label;
  CustomThemeColors colors;

  static constexpr std::string_view kRecordName = "CustomTheme";
  template <class V>
  void fields(V& v) {
    v.required("id", id);
    v.required("label", label);
    v.required("colors", colors);
  }
};

// The whole of workspace.json.
struct WorkspaceFile {
  std::uint32_t version = 1;
  std::string theme;
  std::optional<std::string> last_open_project_id;
  bool portrait_counters_bottom = false;
  std::vector<CustomTheme> custom_themes;
  std::string updated_at;

  static constexpr std::string_view kRecordName = "WorkspaceFile";
  template <class V>
  void fields(V& v) {
    v.required("version", version);
    v.required("theme", theme);
    v.optional("last_open_project_id", last_open_project_id);
    // The default passed here equals the member's initializer and the one in WorkspaceSettings.
    // Keep them equal, or the value would depend on which record supplied it.
    v.defaulted("portrait_counters_bottom", portrait_counters_bottom, false);
    v.defaulted("custom_themes", custom_themes, std::vector<CustomTheme>{});
    v.required("updated_at", updated_at);
  }
};

// The settings as the page reads and sends them: the file without version and updated_at.
struct WorkspaceSettings {
  std::string theme;
  std::optional<std::string> last_open_project_id;
  bool portrait_counters_bottom = false;
  std::vector<CustomTheme> custom_themes;

  static constexpr std::string_view kRecordName = "WorkspaceSettings";
  template <class V>
  void fields(V& v) {
    v.required("theme", theme);
    v.optional("last_open_project_id", last_open_project_id);
    v.defaulted("portrait_counters_bottom", portrait_counters_bottom, false);
    v.defaulted("custom_themes", custom_themes, std::vector<CustomTheme>{});
  }

  // Fills the members by position, in declaration order, so reordering them means reordering this
  // list too. Everything is copied and the stored record stays unchanged.
  static WorkspaceSettings of(const WorkspaceFile& f) {
    return {f.theme, f.last_open_project_id, f.portrait_counters_bottom, f.custom_themes};
  }
};

// Sets up a chosen folder: projects/ and patterns/ (cleared of what failed deletes left in
// them), and workspace.json when it is missing.
Result<void> init_workspace_inner(const fs::Path& root, const fs::FsBackend& backend);

Result<std::optional<std::string>> get_workspace_path(SharedState& state);
// A dialog closed without a choice comes back as a NotFound error, not as an empty path.
Result<std::string> choose_workspace(shell::AppHandle& app, SharedState& state);
Result<WorkspaceSettings> get_workspace_settings(SharedState& state);
// Leaves settings.custom_themes unused; that list changes through save_custom_themes.
Result<void> update_workspace_settings(WorkspaceSettings settings, SharedState& state);
// Replaces the whole list: a theme left out of the argument is gone from the file.
Result<void> save_custom_themes(std::vector<CustomTheme> custom_themes, SharedState& state);

}  // namespace purlwick_lib::commands::workspace
