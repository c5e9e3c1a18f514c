// MsgTypeLimitDialog: which message types a group's plain members may send. One checkbox per
// offered type (checked = allowed); "保 存" sends the unchecked ones, plus the restricted
// numbers the dialog does not offer, and publishes the saved text in the group's ChatInfo.
// A refusal toasts its msg and keeps the choices; a failed request shows nothing. Main loop
// only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "features/groups/group_settings.h"
#include "features/groups/views/group_property_dialogs.h"

namespace Gtk {
class CheckButton;
}

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kMsgTypeDialogWidth = 500;
inline constexpr int kMsgTypeDialogHeight = 380;

class MsgTypeLimitDialog : public GroupPropertyDialog {
 public:
  MsgTypeLimitDialog(ui::DialogRoute& route, core::Container& container, std::string groupId,
                     std::string restriction);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId,
                                               const std::string& restriction);

  const std::vector<MsgTypeEntry>& entries() const { return entries_; }
  // The box of the type named `name`, or null.
  Gtk::CheckButton* checkOf(const std::string& name) const;
  void save();

 private:
  std::string restriction_;
  std::vector<MsgTypeEntry> entries_;
  std::vector<Gtk::CheckButton*> checks_;
};

}  // namespace groups
