// GroupBotPermissionDialog: a bot's permissions in one group, each with a switch that saves
// at once. It loads when it opens; a failed load shows its text with "重试"; a refused or
// failed save puts the switch back, toasts "保存失败，正在重新读取权限" and loads the list
// again. One save at a time (the switches wait meanwhile). 400 wide, at most 0.8 of the
// window's height; a tap outside does not close it. Whatever answers after it closed is
// dropped. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/groups/group_bot_permission.h"

namespace Gtk {
class ProgressBar;
class Stack;
class Switch;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kBotPermissionDialogWidth = 400;

class GroupBotPermissionDialog : public Gtk::Box {
 public:
  GroupBotPermissionDialog(ui::DialogRoute& route, std::string groupId, std::string botId,
                           const std::string& botName);
  ~GroupBotPermissionDialog() override;

  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, std::string groupId,
                                               std::string botId, const std::string& botName);

  const std::vector<BotGroupPermission>& permissions() const { return permissions_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const std::optional<std::string>& error() const { return error_; }
  // The switch of row `index` (null while the rows are not shown).
  Gtk::Switch* switchAt(int index) const;

  // Loads the whole list (when the dialog opens and by "重试").
  void reload();
  // The user flipped row `index` to `enabled`.
  void flip(int index, bool enabled);

 private:
  core::Task<void> loadPermissions();
  core::Task<void> savePermission(int index, bool enabled);
  bool isShown() const;
  void showState();
  void buildRows();
  bool pulse();

  std::weak_ptr<ui::DialogRoute> route_;
  std::string groupId_;
  std::string botId_;
  std::vector<BotGroupPermission> permissions_;
  bool loading_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
  Gtk::Stack* body_ = nullptr;
  Gtk::Label* errorText_ = nullptr;
  Gtk::Box* rows_ = nullptr;
  std::vector<Gtk::Switch*> switches_;
  Gtk::ProgressBar* savingBar_ = nullptr;
  sigc::connection pulse_;
  // Set while the dialog moves a switch itself, so that move is no flip.
  bool settingSwitch_ = false;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
