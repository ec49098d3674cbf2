// The fixed application context: identity, the one window, the page's grants, the assets.

#include <initializer_list>

#include "run.h"
#include "window_icon.h"

namespace purlwick_lib {

namespace {

// The product name fills three places in the context: its own name, the window title and the
// package record.
constexpr const char* kProductName = "Purlwick";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kIdentifier = "app.purlwick.desktop";

// The page's resolved grants: every operation for window "main", local origin only, no paths.
void grant(std::vector<shell::Grant>& out, const char* service, std::initializer_list<const char*> ops) {
  for (const char* op : ops) {
    // The key joins service and operation with a bar: grant(g, "fs", {"read_dir"}) adds one entry
    // whose key is "fs|read_dir". Entries are appended without a check for duplicates, so two
    // calls for the same service simply add up.
    out.push_back(shell::Grant{std::string(service) + "|" + op, {"main"}, {}, shell::Origin::Local});
  }
}

// Builds a fresh list on each call. An operation has to be spelled out under its own service:
// "remove" under "fs" becomes "fs|remove" and is a separate entry from "menu|remove".
std::vector<shell::Grant> page_grants() {
  std::vector<shell::Grant> g;
  // The title bar's buttons and drag region.
  grant(g, "window", {"close", "minimize", "toggle_maximize", "start_dragging"});
  // The default window set: read-only questions and the drag region's double press.
  grant(g, "window",
        {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
         "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
         "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
         "is_always_on_top", "title", "theme", "current_monitor", "primary_monitor",
         "available_monitors", "monitor_from_point", "cursor_position", "activity_name",
         "scene_identifier", "internal_toggle_maximize"});
  grant(g, "webview", {"set_zoom"});
  grant(g, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  grant(g, "dialog", {"open", "save"});
  grant(g, "fs",
        {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
         "read_text_file_lines_next", "remove", "rename", "write", "write_file"});
  grant(g, "app",
        {"version", "name", "identifier", "shell_version", "bundle_type", "supports_multiple_windows",
         "register_listener", "remove_listener"});
  grant(g, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant(g, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(g, "menu",
        {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
         "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
         "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"});
  grant(g, "path",
        {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
         "is_absolute"});
  // This is "resources|close", a separate grant from the "window|close" pushed for the title bar.
  grant(g, "resources", {"close"});
  grant(g, "tray",
        {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
         "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"});
  return g;
}

}  // namespace

// Fills the context field by field from the constants above. The one thing taken from the caller
// is `assets`, and it is kept by address, so the record must outlive the returned context.
shell::Context run::inner(const shell::AssetsRecord& assets) {
  shell::Context c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  c.dev_url = "http://localhost:5173";

  shell::WindowConfig main;
  // This label has to stay equal to the "main" that grant() writes into each entry; if only one of
  // them is renamed, the grants name a window that does not exist.
  main.label = "main";
  main.url = "index.html";
  main.title = kProductName;
  main.width = 1200;
  main.height = 800;
  // The opening size of 1200 by 800 lies above both minimums, 400 and 600; keep it so when
  // changing either pair.
  main.min_width = 400;
  main.min_height = 600;
  main.decorations = false;
  // The window configuration is moved into the list, so set its fields before this line.
  c.windows.push_back(std::move(main));

  c.package = {kProductName, kVersion, "", "", "purlwick"};
  // Made from icons/purlwick.svg into the build's app/ folder.
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  // The one size constant is passed twice because the icon is square.
  c.icon = {purlwick_app::kWindowIconRgba, purlwick_app::kWindowIconSize, purlwick_app::kWindowIconSize};
  // Stores a pointer to the caller's record, not a copy of the assets.
  c.assets = &assets;
  c.grants = page_grants();
  return c;
}

}  // namespace purlwick_lib
