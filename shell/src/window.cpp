/*
 * Builds the GTK window around a WebKit view and routes their signals to static handlers, most of
 * which get the Window back as user data. The window and view pointers are valid together until
 * the "destroy" signal clears both, and alive() reports that state. Closing goes through one path:
 * request_close asks the page and starts a timer, then either keep_open resets the attempt or
 * finish_close destroys the window, which leads to on_destroy and the owner's callback. Button
 * presses are recorded as they pass to WebKit, so that a later call from the page can start a
 * window move from them.
 */
#include "window.h"

#include <string_view>
#include <vector>

#include "asset_scheme.h"
#include "g_ptr.h"
#include "script_dialog.h"

namespace shell {

namespace {

// What a text field's menu offers: the editing entries and the spelling ones when present.
bool editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    // Browser entries such as reload or opening a link end up here, and so does any action not
    // listed above.
    default:
      return false;
  }
}

// Drops every entry but the editing ones, and the separators left at an edge or doubled.
void keep_editing_entries(WebKitContextMenu* menu) {
  // Collected first and removed afterwards, since removing an item changes the list being walked.
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    if (!editing_action(webkit_context_menu_item_get_stock_action(item))) drop.push_back(item);
  }
  for (auto* item : drop) webkit_context_menu_remove(menu, item);

  // This runs after the removals, as they are what leaves separators stranded. For separator, Cut,
  // separator, separator, Copy, separator it drops the first, the third and the last, leaving Cut,
  // separator, Copy.
  drop.clear();
  bool after_entry = false;
  WebKitContextMenuItem* pending = nullptr;  // a separator kept only if an entry follows
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (!webkit_context_menu_item_is_separator(item)) {
      pending = nullptr;
      after_entry = true;
    } else if (!after_entry || pending != nullptr) {
      drop.push_back(item);
    } else {
      pending = item;
    }
  }
  if (pending != nullptr) drop.push_back(pending);
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
}

}  // namespace

Window::Window(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* web_context,
               WebKitUserContentManager* content, bool automation, std::function<void()> on_destroyed)
    : label_(config.label), on_destroyed_(std::move(on_destroyed)) {
  // These three properties can only be set at construction, so the view is made with g_object_new
  // and all of them at once.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE,
                                       nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Window::on_decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&Window::on_context_menu), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&Window::on_script_dialog), this);
  g_signal_connect(view_, "close", G_CALLBACK(&Window::on_view_close), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&Window::on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&Window::on_button), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, config.width, config.height);
  // One mask bit covers width and height together, so a side left out of the configuration needs a
  // value that does not limit: 0 for a minimum, G_MAXINT for a maximum. A minimum width of 800
  // alone gives 800 by 0.
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = config.min_width.value_or(0);
    hints.min_height = config.min_height.value_or(0);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = config.max_width.value_or(G_MAXINT);
    hints.max_height = config.max_height.value_or(G_MAXINT);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(win, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_resizable(win, config.resizable);
  gtk_window_set_accept_focus(win, config.focus);

  if (icon.rgba != nullptr && icon.width > 0 && icon.height > 0) {
    // The pixbuf uses the caller's pixels without copying them, so they must outlive every use of
    // the icon. Rows are packed at four bytes a pixel: 32 pixels wide makes 128 bytes a row.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                          icon.width, icon.height, icon.width * 4,
                                                          nullptr, nullptr));
    // As the default icon it also serves windows that set none of their own.
    gtk_window_set_default_icon(pixbuf.get());
    gtk_window_set_icon(win, pixbuf.get());
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(&Window::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&Window::on_destroy), this);
  if (config.decorations || !config.resizable) {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  } else {
    // Nothing of the desktop's to resize the window by: the border lies over the view's edges.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    border_ = std::make_unique<ResizeBorder>(win, GTK_OVERLAY(overlay));
    // show() makes only the view visible when the window is to stay hidden, so the overlay around
    // it has to be shown here.
    gtk_widget_show(overlay);
    gtk_container_add(GTK_CONTAINER(window_), overlay);
  }
}

Window::~Window() {
  // The timer holds a plain pointer to this object and must not fire once it is gone.
  if (close_timeout_ != 0) g_source_remove(close_timeout_);
  if (window_ != nullptr) {
    // Never ran its loop (start-up failed): destroy it without telling anyone.
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

std::string Window::uri() const {
  // Empty both after the window is destroyed and before the view has an address.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void Window::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

void Window::show(bool visible, bool maximized) {
  // Asked for before the window is shown, so that it comes up maximized instead of growing
  // afterwards.
  if (maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (visible) {
    gtk_widget_show_all(window_);
  } else {
    // The top-level window stays hidden, but its content is made ready: present() later shows the
    // window itself and not its children.
    gtk_widget_show(GTK_WIDGET(view_));
  }
}

void Window::present() { gtk_window_present(GTK_WINDOW(window_)); }

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) {
  // Links and scripts that ask for a new window get none; TRUE tells WebKit that the decision has
  // been made here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    std::string_view uri = webkit_uri_request_get_uri(req);
    // Besides the application's own pages, the addresses of empty and inline frames are let
    // through, so frames the page builds itself still load. Other navigations are dropped and the
    // current page stays.
    bool ours = uri.starts_with(kOrigin) || uri == "about:blank" || uri == "about:srcdoc";
    if (!ours) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // Other decisions, and navigations within the application, are left to WebKit's default
  // handling.
  return FALSE;
}

gboolean Window::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                 WebKitHitTestResult* hit, gpointer) {
  // A desktop application has no browser menu: text fields keep their editing entries only.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  keep_editing_entries(menu);
  // TRUE suppresses the menu, so nothing pops up when no entry is left.
  return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean Window::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // With no window to put a dialog over, FALSE leaves it to WebKit.
  if (w->window_ == nullptr) return FALSE;
  return show_script_dialog(GTK_WINDOW(w->window_), dialog);
}

gboolean Window::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<Window*>(self);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) {
    w->button_held_ = true;
    // Kept in root coordinates with the event's own time, because gtk_window_begin_move_drag needs
    // both and the event is gone by the time the page's call arrives.
    w->press_x_root_ = event->x_root;
    w->press_y_root_ = event->y_root;
    w->press_time_ = event->time;
  } else if (event->type == GDK_BUTTON_RELEASE) {
    w->button_held_ = false;
  }
  return FALSE;  // WebKit still gets the event
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->request_close();
  return TRUE;  // the close procedure destroys the window itself
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // Cleared before the callback runs, so that whatever it asks finds alive() false and uri()
  // empty.
  w->window_ = nullptr;
  w->view_ = nullptr;
  if (w->on_destroyed_) w->on_destroyed_();
}

void Window::on_view_close(WebKitWebView*, gpointer self) { static_cast<Window*>(self)->request_close(); }

void Window::request_close() {
  // A second request while the page is still being asked is ignored; otherwise it would start
  // another flush and overwrite the timer's id.
  if (closing_ || window_ == nullptr) return;
  closing_ = true;
  // The page answers true to stay open: a save it made just now failed and it is showing that.
  static constexpr const char* kFlush =
      "try { const f = window.__pwkFlush; if (typeof f === 'function') return (await f()) === true; } "
      "catch (e) {} return false;";
  // The text runs as the body of an async function, which is what allows its `await` and `return`.
  // Only a strict true keeps the window open: a missing function, an exception or a value such as
  // 1 all lead to closing.
  webkit_web_view_call_async_javascript_function(
      view_, kFlush, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JscValuePtr v(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
        GErrorPtr owned(error);
        // A failed call leaves `v` null, which counts as permission to close.
        const bool stay = v && jsc_value_is_boolean(v.get()) && jsc_value_to_boolean(v.get());
        auto* w = static_cast<Window*>(self);
        if (stay) {
          w->keep_open();
        } else {
          w->finish_close();
        }
      },
      this);
  // Bounds the wait: a page that hangs or never settles its promise cannot hold the window open
  // beyond two seconds.
  close_timeout_ = g_timeout_add(
      2000,
      [](gpointer self) -> gboolean {
        auto* w = static_cast<Window*>(self);
        // Forgotten first, because returning G_SOURCE_REMOVE ends this source and finish_close
        // must not remove it too.
        w->close_timeout_ = 0;
        w->finish_close();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Window::keep_open() {
  // Left running, the timer would destroy the window although the page asked to stay.
  if (close_timeout_ != 0) {
    g_source_remove(close_timeout_);
    close_timeout_ = 0;
  }
  // Lets the next close request ask the page afresh.
  closing_ = false;
}

void Window::finish_close() {
  if (close_timeout_ != 0) {
    g_source_remove(close_timeout_);
    close_timeout_ = 0;
  }
  // The page's answer and the timer both lead here, so the window may already be gone when the
  // second one arrives.
  if (window_ == nullptr) return;
  // Emits "destroy", so on_destroy clears the pointers and tells the owner before this returns.
  gtk_widget_destroy(window_);
}

// Like the other window operations below, this expects a living window; ShellServices::call checks
// alive() before it runs one.
void Window::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void Window::toggle_maximize() {
  GtkWindow* win = GTK_WINDOW(window_);
  // A fixed-size window is not maximized, even when the page asks.
  if (!gtk_window_get_resizable(win)) return;
  if (gtk_window_is_maximized(win)) {
    gtk_window_unmaximize(win);
  } else {
    gtk_window_maximize(win);
  }
}

// Does nothing once the button is up: the page's call arrives after the press, and a quick click
// may be over by then.
void Window::start_dragging() {
  // From the original press point, so the window moves with the pointer from where it was
  // grabbed rather than jumping by the first motion.
  if (!button_held_) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, static_cast<gint>(press_x_root_),
                             static_cast<gint>(press_y_root_), press_time_);
}

// The level is a factor, with 1.0 as normal size; webview_set_zoom has already refused values that
// are not positive and finite.
void Window::set_zoom(double level) { webkit_web_view_set_zoom_level(view_, level); }

}  // namespace shell
