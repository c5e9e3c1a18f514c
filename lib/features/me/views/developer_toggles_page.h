// The hidden developer page, pushed over the whole window from a long press on the settings
// title: a close button, "WS 状态显示" for the first developer id, "gif开关" for any.
//
//   me::showDeveloperTogglesPage(widget, container);  // also sends the crash-report check
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/switch.h>

#include <memory>

#include "core/state/subscription.h"

namespace core {
class Container;
}
namespace ui {
class DialogRoute;
}

namespace me {

class DeveloperTogglesPage : public Gtk::Box {
 public:
  DeveloperTogglesPage(core::Container& container, std::weak_ptr<ui::DialogRoute> route);

  Gtk::Button& closeButton() { return *close_; }
  // Null when the signed-in user may not see the row.
  Gtk::Switch* wsStatusSwitch() { return ws_; }
  Gtk::Switch* gifSwitch() { return gif_; }

 private:
  Gtk::Switch* addSwitchRow(const char* title);
  void redraw();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Button* close_ = nullptr;
  Gtk::Switch* ws_ = nullptr;
  Gtk::Switch* gif_ = nullptr;
  bool redrawing_ = false;
  core::Subscription wsSub_;
};

std::shared_ptr<ui::DialogRoute> showDeveloperTogglesPage(Gtk::Widget& context,
                                                          core::Container& container);

}  // namespace me
