// The message-sound dialog: three switches, one per kind of incoming message. Every flip is
// stored at once, so the dialog has no buttons; a click outside closes it.
//
//   me::showMessageSoundDialog(widget, container);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/switch.h>

#include <array>
#include <memory>

#include "core/state/subscription.h"
#include "features/me/message_notice.h"

namespace core {
class Container;
}
namespace ui {
class DialogRoute;
}

namespace me {

inline constexpr int kMessageSoundDialogSize = 350;

class MessageSoundDialog : public Gtk::Box {
 public:
  explicit MessageSoundDialog(core::Container& container);

  // In the order shown: "用户消息", "群聊消息", "机器人消息".
  Gtk::Switch& userSwitch() { return *switches_[0]; }
  Gtk::Switch& groupSwitch() { return *switches_[1]; }
  Gtk::Switch& botSwitch() { return *switches_[2]; }

 private:
  void redraw(const MessageNoticeSettings& settings);
  void flipped(std::size_t index);

  std::shared_ptr<MessageNoticeNotifier> notice_;
  std::array<Gtk::Switch*, 3> switches_{};
  bool redrawing_ = false;
  core::Subscription sub_;
};

std::shared_ptr<ui::DialogRoute> showMessageSoundDialog(Gtk::Widget& context,
                                                        core::Container& container);

}  // namespace me
