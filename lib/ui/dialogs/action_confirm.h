// ActionConfirmDialog: a titled confirm of an action on a named target, with "关闭" and
// "确认" (the confirm callback runs, then the dialog closes). The action "确认停用" adds the
// warning that a stopped bot can no longer be deleted and restored.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace ui {

inline constexpr const char* kStopAction = "确认停用";
inline constexpr const char* kStopWarning = "停用机器人后删除机器人将无法恢复！请谨慎操作！";
inline constexpr int kActionConfirmMaxWidth = 360;

class ActionConfirmDialog : public Gtk::Box {
 public:
  ActionConfirmDialog(DialogRoute& route, const std::string& targetName, const std::string& action,
                      std::function<void()> onConfirm);
  static std::shared_ptr<DialogRoute> show(Gtk::Widget& context, const std::string& targetName,
                                           const std::string& action,
                                           std::function<void()> onConfirm);
};

}  // namespace ui
