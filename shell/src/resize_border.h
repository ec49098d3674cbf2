#pragma once
// The resize border of a window that has no frame from the desktop: a thin strip along each edge,
// laid over the content, that shows the resize cursor of its edge or corner and hands a primary
// press to the window manager's resize. The strips are hidden while the window is maximized or
// full screen, so that the content then gets every event up to the screen's edge.

#include <gtk/gtk.h>

#include <array>

#include "g_ptr.h"

namespace shell {

class ResizeBorder {
 public:
  // Adds the strips to `overlay`, whose main child is the window's content.
  ResizeBorder(GtkWindow* window, GtkOverlay* overlay);
  ResizeBorder(const ResizeBorder&) = delete;
  ResizeBorder& operator=(const ResizeBorder&) = delete;

  // How thick the strips are, and how far from a corner along an edge the corner's resize reaches.
  static constexpr int kThickness = 5;
  static constexpr int kCornerReach = 16;

 private:
  enum class Side { Top, Bottom, Left, Right };
  struct Strip {
    ResizeBorder* owner = nullptr;
    Side side = Side::Top;
    GtkWidget* widget = nullptr;
    int edge = -1;  // the edge whose cursor the strip shows, -1 before the first one
  };

  static GdkWindowEdge edge_at(const Strip& strip, double x, double y);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer strip);
  static gboolean on_enter(GtkWidget*, GdkEventCrossing* event, gpointer strip);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer strip);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  void point_at(Strip& strip, double x, double y);

  GtkWindow* window_;
  std::array<Strip, 4> strips_;
  std::array<GObjectPtr<GdkCursor>, 8> cursors_;  // by GdkWindowEdge, made when first shown
};

}  // namespace shell
