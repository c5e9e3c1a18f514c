// TapArea: makes a widget tappable: a tap (press and release inside) or Enter/space runs
// the action; the pointer shows the hand cursor; hover enter and leave are reported. It
// takes the events of the whole area, also over transparent parts and children. For the
// accessibility tree it is a push button named by `accessibleName`.
#pragma once

#include <gtkmm/eventbox.h>

#include <functional>
#include <string>

namespace ui {

// Adds or removes the style class "hovered" that hover styles of the kit's CSS select.
void markHovered(Gtk::Widget& widget, bool hovered);

class TapArea : public Gtk::EventBox {
 public:
  explicit TapArea(std::function<void()> onTap = {}, const std::string& accessibleName = "");

  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  void setOnHover(std::function<void(bool)> onHover) { onHover_ = std::move(onHover); }
  // While hovered, `target` (the drawn box inside: the tap area itself draws nothing) carries
  // the style class "hovered". Replaces setOnHover.
  void setHoverTarget(Gtk::Widget& target);
  void setHandCursor(bool hand);
  void setAccessibleName(const std::string& name);

  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  // Runs the action as a tap would (keyboard activation, tests).
  void activate();

 protected:
  void on_realize() override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void setHovered(bool h);

  std::function<void()> onTap_;
  std::function<void(bool)> onHover_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool handCursor_ = true;
};

}  // namespace ui
