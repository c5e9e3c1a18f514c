// The dialogs that create a group tag (GroupTagCreateDialog) and edit or delete one
// (GroupTagEditDialog), with the colour row they share and its picker of round swatches.
// Closing one by its back arrow or a click outside sends nothing. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/groups/group_tags.h"

namespace Gtk {
class Button;
class Entry;
class Label;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace groups {

class TagColorSwatch;

class GroupTagDialogBase : public Gtk::Box {
 public:
  ~GroupTagDialogBase() override;

  const GroupTagDialogState& state() const { return state_; }
  Gtk::Entry& tagField() { return *tagField_; }
  Gtk::Entry& descField() { return *descField_; }
  ui::TapArea& colorRow() { return *colorRow_; }
  Gtk::Label& colorLabel() { return *colorLabel_; }
  const TagColorSwatch& colorSwatch() const { return *colorSwatch_; }
  Gtk::Button& saveButton() { return *save_; }

  // The picker over the dialog; a swatch applies its colour at once, "确定" only closes.
  std::shared_ptr<ui::DialogRoute> openTagColorPicker();
  void applyPickedTagColor(std::uint32_t argb);

 protected:
  GroupTagDialogBase(ui::DialogRoute& route, core::Container& container, std::string groupId,
                     const std::string& title, GroupTagDialogState state);
  // Reads the fields into the state.
  void takeFields();
  void closeDialog();
  void showColor();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string groupId_;
  GroupTagDialogState state_;
  Gtk::Box* card_ = nullptr;
  Gtk::Entry* tagField_ = nullptr;
  Gtk::Entry* descField_ = nullptr;
  ui::TapArea* colorRow_ = nullptr;
  Gtk::Label* colorLabel_ = nullptr;
  TagColorSwatch* colorSwatch_ = nullptr;
  Gtk::Button* save_ = nullptr;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GroupTagCreateDialog : public GroupTagDialogBase {
 public:
  GroupTagCreateDialog(ui::DialogRoute& route, core::Container& container, std::string groupId);
  // `onClosed` runs once the dialog has closed, for any reason.
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId,
                                               std::function<void()> onClosed);

  // Sends the fields as they are; a refusal toasts its msg and the dialog stays.
  void saveNewGroupTag();

 private:
  core::Task<void> create(std::string tag, std::string color, std::string desc);
};

class GroupTagEditDialog : public GroupTagDialogBase {
 public:
  // `onDone` runs after a saved edit or a deletion, once this dialog has closed.
  GroupTagEditDialog(ui::DialogRoute& route, core::Container& container, std::string groupId,
                     GroupTag tag, std::function<void()> onDone);
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId, const GroupTag& tag,
                                               std::function<void()> onDone);

  Gtk::Button& deleteButton() { return *delete_; }
  void saveGroupTagEdit();
  // Asks "是否移除该标签组？" first.
  std::shared_ptr<ui::DialogRoute> confirmDeleteGroupTag();

 private:
  core::Task<void> edit(std::string tag, std::string color, std::string desc, std::int64_t sort);
  core::Task<void> remove();
  void finish(const char* toast);

  GroupTag record_;
  std::function<void()> onDone_;
  Gtk::Button* delete_ = nullptr;
};

}  // namespace groups
