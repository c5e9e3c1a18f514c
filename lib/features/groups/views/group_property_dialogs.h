// The four small dialogs of the chat information page that change one property of a group
// (the introduction also of a bot): each takes the chat id, prefills from the chat's
// ChatInfo when it is built, saves through group_settings.h and closes once the change was
// accepted. A tap outside closes them. A second "保存" while one runs does nothing. Main
// loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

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

// "群聊简介" / "机器人简介": one multi-line field, at most 300 characters.
class GroupTextSettingDialog : public Gtk::Box {
 public:
  GroupTextSettingDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::TextView& field() { return *field_; }
  void save();

 private:
  core::Container& container_;
  std::string chatId_;
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::TextView* field_ = nullptr;
  bool saving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "自动删除消息": the seven periods; "永不" carries the membership badge.
class AutoDeleteSettingDialog : public Gtk::Box {
 public:
  AutoDeleteSettingDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::ComboBox& chooser() { return *chooser_; }
  int selectedValue() const { return selected_; }
  void save();

 private:
  core::Container& container_;
  std::string chatId_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::vector<AutoDeleteChoice> choices_;
  int selected_ = 0;
  Gtk::ComboBox* chooser_ = nullptr;
  bool saving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "进群口令": one line, at most 20 characters; one UTF-16 unit is refused.
class GroupKeywordDialog : public Gtk::Box {
 public:
  GroupKeywordDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::Entry& field() { return *field_; }
  void save();

 private:
  core::Container& container_;
  std::string chatId_;
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Entry* field_ = nullptr;
  bool saving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "修改昵称": my name in the group, in the edit dialog frame; the toast follows the close.
class GroupNicknameDialog : public Gtk::Box {
 public:
  GroupNicknameDialog(ui::DialogRoute& route, core::Container& container, std::string chatId);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& chatId);
  Gtk::Entry& field() { return *field_; }
  void save();

 private:
  core::Container& container_;
  std::string chatId_;
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Entry* field_ = nullptr;
  bool saving_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
