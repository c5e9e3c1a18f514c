#include "ui/common/tap_area.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>

namespace ui {

namespace {}

TapArea::TapArea(std::function<void()> onTap, const std::string& accessibleName)
    : onTap_(std::move(onTap)) {
  set_visible_window(false);
  set_above_child(true);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK | Gdk::KEY_PRESS_MASK);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
  atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
  if (!accessibleName.empty()) setAccessibleName(accessibleName);
}

void TapArea::setAccessibleName(const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), name.c_str());
}

void TapArea::setHandCursor(bool hand) {
  handCursor_ = hand;
  if (auto window = get_window()) {
    window->set_cursor(hand ? Gdk::Cursor::create(get_display(), "pointer")
                            : Glib::RefPtr<Gdk::Cursor>());
  }
}

void TapArea::on_realize() {
  Gtk::EventBox::on_realize();
  setHandCursor(handCursor_);
}

void TapArea::activate() {
  if (onTap_) {
    auto action = onTap_;  // the action may replace or destroy this area
    action();
  }
}

bool TapArea::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  queue_draw();
  return true;
}

bool TapArea::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !pressed_) return false;
  pressed_ = false;
  queue_draw();
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) activate();
  return true;
}

bool TapArea::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(true);
  return false;
}

bool TapArea::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(false);
  return false;
}

bool TapArea::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      activate();
      return true;
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

void TapArea::setHovered(bool h) {
  if (hovered_ == h) return;
  hovered_ = h;
  if (onHover_) onHover_(h);
}

void markHovered(Gtk::Widget& widget, bool hovered) {
  if (hovered) {
    widget.get_style_context()->add_class("hovered");
  } else {
    widget.get_style_context()->remove_class("hovered");
  }
}

void TapArea::setHoverTarget(Gtk::Widget& target) {
  onHover_ = [&target](bool hovered) { markHovered(target, hovered); };
}

}  // namespace ui
