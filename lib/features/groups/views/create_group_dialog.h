// CreateGroupDialog: an avatar, a name, an introduction and an optional category; "创建群聊"
// uploads the avatar, creates the group and opens its chat. A refusal or a failure keeps
// everything entered.
//
//   groups::showCreateGroupDialog(container, anyWidgetInTheWindow);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/groups/group_creation.h"

namespace core {
class Container;
}

namespace account {
class AvatarPreview;
}

namespace files {
struct PickedFile;
}

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kCreateGroupDialogWidth = 480;

class CreateGroupDialog : public Gtk::Box {
 public:
  CreateGroupDialog(core::Container& container, ui::DialogRoute& route);

  const std::string& avatarPath() const { return avatarPath_; }
  Gtk::Entry& nameField() { return name_; }
  Gtk::TextView& introductionField() { return introduction_; }
  Gtk::Button& avatarButton() { return *avatarButton_; }
  Gtk::Button& categoryButton() { return *categoryButton_; }
  Gtk::Label& categoryLabel() { return categoryLabel_; }
  const std::optional<GroupCategoryChoice>& category() const { return category_; }

  // The avatar pick: the image picker, then acceptPickedAvatar.
  void pickAvatar();
  // Takes a picked file up to 10 MiB as the avatar; a larger one is toasted and left.
  void acceptPickedAvatar(const files::PickedFile& picked);
  void setCategory(GroupCategoryChoice choice);
  void openCategoryPicker();
  // "创建群聊".
  void create();

 private:
  core::Task<void> runPick();
  core::Task<void> runCreate(std::string path, std::string name, std::string introduction,
                             std::optional<GroupCategoryChoice> category);
  std::string introductionText() const;
  void showAvatar();
  void showCategory();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::string avatarPath_;
  std::optional<GroupCategoryChoice> category_;
  account::AvatarPreview* preview_ = nullptr;
  Gtk::Button* avatarButton_ = nullptr;
  Gtk::Entry name_;
  Gtk::TextView introduction_;
  Gtk::Label introductionHint_;
  Gtk::Label categoryLabel_;
  Gtk::Button* categoryButton_ = nullptr;
  bool trimming_ = false;
  core::TaskScope tasks_;
};

void showCreateGroupDialog(core::Container& container, Gtk::Widget& context);

}  // namespace groups
