#pragma once
// The one top-level window and its web view: size, decorations and icon from the configuration,
// the resize border of a window without the desktop's frame, the close procedure that lets the
// page save first, the press that a page-started move begins from, and the web view's own menus
// and script dialogs kept to what a desktop application shows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "resize_border.h"
#include "shell/app.h"

namespace shell {

class Window {
 public:
  // Creates the window and a web view on `web_context` and `content`; `on_destroyed` runs once
  // the window is gone (closed by the user, the page or the desktop).
  Window(const WindowConfig& config, const WindowIcon& icon, WebKitWebContext* web_context,
         WebKitUserContentManager* content, bool automation, std::function<void()> on_destroyed);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool alive() const { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  const std::string& label() const { return label_; }
  // The address the view shows, "" when none.
  std::string uri() const;

  void load(const std::string& uri);
  void show(bool visible, bool maximized);
  // Raises, un-minimizes and focuses the window.
  void present();

  // Lets the page flush what it holds (at most ~2 s), then destroys the window, unless the page
  // answers that it must stay open to show a failed save.
  void request_close();
  void minimize();
  void toggle_maximize();
  // Starts moving the window by the pointer, while the primary button is still held.
  void start_dragging();
  void set_zoom(double level);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  void finish_close();
  void keep_open();

  std::string label_;
  std::function<void()> on_destroyed_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<ResizeBorder> border_;
  bool closing_ = false;
  guint close_timeout_ = 0;

  // The last primary press, for a window move started by the page.
  bool button_held_ = false;
  double press_x_root_ = 0;
  double press_y_root_ = 0;
  guint32 press_time_ = 0;
};

}  // namespace shell
