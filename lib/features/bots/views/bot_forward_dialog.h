// BotForwardConfigDialog ("机器人消息转发配置"): the address the developer's test events go
// to, the bot whose chat is forwarded and the switch. It shows app::botForwardConfigProvider
// and rebuilds on every change; what it holds beyond that is the link field's caret.
//
//   bots::openBotForwardConfigDialog(anyWidgetInWindow, container);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "app/neighbours/bot_forward.h"
#include "core/state/subscription.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Button;
class Entry;
class Label;
}  // namespace Gtk
namespace core {
class Container;
}

namespace bots {

inline constexpr int kForwardDialogWidth = 420;
inline constexpr char kForwardLinkHint[] = "例：http://127.0.0.1:6666/text/xxx";

class BotForwardConfigDialog : public Gtk::Box {
 public:
  BotForwardConfigDialog(ui::DialogRoute& route, core::Container& container);
  ~BotForwardConfigDialog() override;

  // The sheet that chooses the bot, over this dialog.
  void openChooseBotSheet();
  // "转 发" / "停止转发" with the link as typed.
  void toggleForwarding();

  Gtk::Entry& linkField() { return *link_; }
  Gtk::Button& chooseButton() { return *choose_; }
  Gtk::Button& toggleButton() { return *toggle_; }
  bool botRowShown() const;
  std::string botRowName() const;

 private:
  void refresh(const app::BotForwardConfig& config);

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  Gtk::Entry* link_ = nullptr;
  Gtk::Box* botRow_ = nullptr;
  Gtk::Widget* botAvatar_ = nullptr;
  Gtk::Label* botName_ = nullptr;
  Gtk::Button* choose_ = nullptr;
  Gtk::Button* toggle_ = nullptr;
  std::string shownAvatar_;
  bool syncing_ = false;
  core::Subscription config_;
};

std::shared_ptr<ui::DialogRoute> openBotForwardConfigDialog(Gtk::Widget& context,
                                                            core::Container& container);

}  // namespace bots
