// The four small dialogs of the chat information page that change one property of a group
// (the introduction also of a bot): each takes the chat id, prefills from the chat's
// ChatInfo when it is built, saves through group_settings.h and closes once the change was
// accepted. A tap outside closes them. A second "保存" while one runs does nothing. Main
// loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/groups/group_settings.h"

namespace Gtk {
class ComboBox;
class Entry;
class TextView;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kGroupTextMaxChars = 300;
inline constexpr int kGroupShortFieldMaxChars = 20;

// What every group setting dialog holds: the chat it edits, its route, and the one save it
// may run at a time.
class GroupPropertyDialog : public Gtk::Box {
 protected:
  GroupPropertyDialog(ui::DialogRoute& route, core::Container& container, std::string chatId,
                      int spacing);
  // Starts `save` unless one runs; `accepted` runs once it was accepted, if the dialog is
  // still there (the change is published either way).
  void startSave(core::Task<bool> save, std::function<void()> accepted);
  void closeDialog();

  core::Container& container_;
  const std::string chatId_;

 private:
  std::weak_ptr<ui::DialogRoute> route_;
  bool saving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "群聊简介" / "机器人简介": one multi-line field, at most 300 characters.
class GroupTextSettingDialog : public GroupPropertyDialog {
 public:
  GroupTextSettingDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::TextView& field() { return *field_; }
  void save();

 private:
  Gtk::TextView* field_ = nullptr;
};

// "自动删除消息": the seven periods; "永不" carries the membership badge.
class AutoDeleteSettingDialog : public GroupPropertyDialog {
 public:
  AutoDeleteSettingDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::ComboBox& chooser() { return *chooser_; }
  int selectedValue() const { return selected_; }
  void save();

 private:
  std::vector<AutoDeleteChoice> choices_;
  int selected_ = 0;
  Gtk::ComboBox* chooser_ = nullptr;
};

// "进群口令": one line, at most 20 characters; one UTF-16 unit is refused.
class GroupKeywordDialog : public GroupPropertyDialog {
 public:
  GroupKeywordDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::Entry& field() { return *field_; }
  void save();

 private:
  Gtk::Entry* field_ = nullptr;
};

// "修改昵称": my name in the group, in the edit dialog frame; the toast follows the close.
class GroupNicknameDialog : public GroupPropertyDialog {
 public:
  GroupNicknameDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::Entry& field() { return *field_; }
  void save();

 private:
  Gtk::Entry* field_ = nullptr;
};

}  // namespace groups
