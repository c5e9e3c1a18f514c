// AddFriendDialog: the kind ("好友", "群聊", "机器人") and an ID (for a group also its
// passphrase); "搜索" looks it up and hands over to the target card. A refusal keeps the
// dialog with its text.
//
//   contacts::showAddFriendDialog(container, anyWidgetInTheWindow);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace contacts {

inline constexpr int kAddFriendDialogWidth = 480;

class AddFriendDialog : public Gtk::Box {
 public:
  AddFriendDialog(core::Container& container, ui::DialogRoute& route);

  proto::ChatType kind() const { return kind_; }
  Gtk::Entry& idField() { return idField_; }
  Gtk::ToggleButton& kindButton(int index) { return *kinds_[index]; }
  // Toggle i (0, 1, 2): the kind i + 1 and its hint.
  void selectKind(int index);
  // "搜索".
  void lookupAddTarget();

 private:
  core::Task<void> runLookup(proto::ChatType kind, std::string text);

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  proto::ChatType kind_ = proto::CT_P2P;
  std::array<Gtk::ToggleButton*, 3> kinds_{};
  Gtk::Entry idField_;
  bool selecting_ = false;
  core::TaskScope tasks_;
};

// Opens the dialog (480 wide, a click outside closes it) over the window of `context`.
void showAddFriendDialog(core::Container& container, Gtk::Widget& context);

}  // namespace contacts
