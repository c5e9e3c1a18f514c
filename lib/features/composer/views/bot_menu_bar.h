// BotMenuBar: the open chat's quick-menu entries in one horizontally scrolling row above
// the composer. A button reports an event to its bot or opens its link, a toggle switches
// its state between "1" and "0", a drop-down offers its options in a box over the window.
// The states live in the chat's MenuListNotifier and go out with every message. With no
// chat open or no entries the bar takes no space. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "core/proto/bot.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace Gtk {
class Box;
class ScrolledWindow;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace composer {

inline constexpr int kMenuButton = 1;
inline constexpr int kMenuToggle = 2;
inline constexpr int kMenuDropDown = 3;
inline constexpr int kMenuEventPush = 1;
inline constexpr int kMenuOpenLink = 2;
inline constexpr char kMenuToggleOn[] = "1";
inline constexpr char kMenuToggleOff[] = "0";

// Where the option box of a drop-down with `options` entries opens for a press at (x, y)
// of the window: above the press, kept inside the window's top and left edges.
std::pair<int, int> menuDropDownOrigin(double x, double y, std::size_t options);

// A button entry pressed: the event push (a rejected one shows the service's `msg`, a failed
// one nothing) or the link. Other actions do nothing.
core::Task<void> pressMenuButton(proto::Menu entry, std::string chatId, proto::ChatType chatType);

// The open drop-down layer, if any, closes without a change (another chat opens).
void closeMenuDropDown();
// The option box of the open drop-down layer, null when none is open.
Gtk::Widget* openMenuDropDownBox();

class BotMenuBar : public Gtk::Box {
 public:
  explicit BotMenuBar(core::Container& container);
  ~BotMenuBar() override;

  // For tests: the item widgets in list order, and a press on a drop-down at (x, y) of the
  // window.
  const std::vector<Gtk::Widget*>& items() const { return items_; }
  void openDropDown(const proto::Menu& entry, double x, double y);

 private:
  void bindChat();
  void rebuild();
  Gtk::Widget* buildItem(const proto::Menu& entry);

  core::Container& container_;
  std::string chatId_;
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box* row_ = nullptr;
  std::vector<Gtk::Widget*> items_;
  core::Subscription chatSub_;
  core::Subscription listSub_;
  core::Subscription themeSub_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace composer
