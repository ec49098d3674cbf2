/*
 * Lays four invisible strips over a window's edges and turns pointer events on them into resize
 * cursors and resize drags. Each strip passes its own address as signal data, which leads the
 * static handlers back to the owner. Motion and enter events go through point_at, which sets the
 * cursor; a primary press starts the window manager's resize. Both ask edge_at which edge or
 * corner lies under the pointer. Window state changes show or hide the strips together.
 */
#include "resize_border.h"

namespace shell {

namespace {

// Cursor names by GdkWindowEdge.
constexpr const char* kCursorNames[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                        "e-resize",  "sw-resize", "s-resize",  "se-resize"};

}  // namespace

// The signals hold raw pointers to this object and to the elements of strips_, so it must not move
// and must outlive their handlers.
ResizeBorder::ResizeBorder(GtkWindow* window, GtkOverlay* overlay) : window_(window) {
  // Later overlays lie above earlier ones, so Left and Right get the 5 by 5 corners where strips
  // overlap; edge_at names the same corner from either strip.
  static constexpr Side kSides[] = {Side::Top, Side::Bottom, Side::Left, Side::Right};
  for (std::size_t i = 0; i < strips_.size(); ++i) {
    Strip& strip = strips_[i];
    strip.owner = this;
    strip.side = kSides[i];
    // An input-only box: it draws nothing, so the content shows through.
    strip.widget = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip.widget), FALSE);
    const bool across = strip.side == Side::Top || strip.side == Side::Bottom;
    const bool start = strip.side == Side::Top || strip.side == Side::Left;
    // The top strip fills the width and sits at the vertical start with a height request of 5; -1
    // leaves its width unset.
    gtk_widget_set_halign(strip.widget, across ? GTK_ALIGN_FILL : start ? GTK_ALIGN_START : GTK_ALIGN_END);
    gtk_widget_set_valign(strip.widget, !across ? GTK_ALIGN_FILL : start ? GTK_ALIGN_START : GTK_ALIGN_END);
    gtk_widget_set_size_request(strip.widget, across ? -1 : kThickness, across ? kThickness : -1);
    gtk_widget_add_events(strip.widget, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(strip.widget, "motion-notify-event", G_CALLBACK(&ResizeBorder::on_motion), &strip);
    g_signal_connect(strip.widget, "enter-notify-event", G_CALLBACK(&ResizeBorder::on_enter), &strip);
    g_signal_connect(strip.widget, "button-press-event", G_CALLBACK(&ResizeBorder::on_press), &strip);
    gtk_overlay_add_overlay(overlay, strip.widget);
    gtk_widget_show(strip.widget);
  }
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&ResizeBorder::on_state), this);
}

GdkWindowEdge ResizeBorder::edge_at(const Strip& strip, double x, double y) {
  // A strip runs the whole length of its edge; its ends belong to the corners.
  const bool across = strip.side == Side::Top || strip.side == Side::Bottom;
  const double along = across ? x : y;
  const int length = across ? gtk_widget_get_allocated_width(strip.widget)
                            : gtk_widget_get_allocated_height(strip.widget);
  // On a 400 pixel strip, positions below 16 are the first corner, 384 and above the last, the
  // rest the plain edge. Below 32 pixels the two reaches overlap and the first corner wins.
  const bool first = along < kCornerReach;
  const bool last = along >= length - kCornerReach;
  switch (strip.side) {
    case Side::Top:
      return first ? GDK_WINDOW_EDGE_NORTH_WEST : last ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
    case Side::Bottom:
      return first ? GDK_WINDOW_EDGE_SOUTH_WEST : last ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
    case Side::Left:
      return first ? GDK_WINDOW_EDGE_NORTH_WEST : last ? GDK_WINDOW_EDGE_SOUTH_WEST : GDK_WINDOW_EDGE_WEST;
    case Side::Right:
      break;
  }
  return first ? GDK_WINDOW_EDGE_NORTH_EAST : last ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_EAST;
}

void ResizeBorder::point_at(Strip& strip, double x, double y) {
  const int edge = edge_at(strip, x, y);
  // Motion events come often; the cursor is touched only when the edge changes.
  if (edge == strip.edge) return;
  strip.edge = edge;
  // GdkWindowEdge runs from 0 to 7, so it indexes both the cache and the names.
  auto& cursor = cursors_[static_cast<std::size_t>(edge)];
  if (!cursor) cursor.reset(gdk_cursor_new_from_name(gtk_widget_get_display(strip.widget), kCursorNames[edge]));
  // The box has no window of its own; the one it sits in is its alone (each overlay gets one).
  if (GdkWindow* w = gtk_widget_get_window(strip.widget)) gdk_window_set_cursor(w, cursor.get());
}

gboolean ResizeBorder::on_motion(GtkWidget*, GdkEventMotion* event, gpointer p) {
  auto* strip = static_cast<Strip*>(p);
  strip->owner->point_at(*strip, event->x, event->y);
  return TRUE;
}

gboolean ResizeBorder::on_enter(GtkWidget*, GdkEventCrossing* event, gpointer p) {
  auto* strip = static_cast<Strip*>(p);
  strip->owner->point_at(*strip, event->x, event->y);
  return TRUE;
}

gboolean ResizeBorder::on_press(GtkWidget*, GdkEventButton* event, gpointer p) {
  auto* strip = static_cast<Strip*>(p);
  // The extra event GTK sends for a double press has another type, so it starts no drag of its
  // own.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    gtk_window_begin_resize_drag(strip->owner->window_, edge_at(*strip, event->x, event->y),
                                 static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
  }
  return TRUE;
}

gboolean ResizeBorder::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* border = static_cast<ResizeBorder*>(self);
  // Tests the whole new state, so leaving full screen while still maximized keeps the strips
  // hidden.
  const bool framed = (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0;
  for (Strip& strip : border->strips_) gtk_widget_set_visible(strip.widget, framed);
  // FALSE lets the window's other handlers see the event too.
  return FALSE;
}

}  // namespace shell
