// GroupInstructionSettingsPage: the view beside a group's chat information page under the key
// botInstruction. It lists the instructions of the group's bots in the group's order; a row
// is dragged by its handle into a new place (the whole order is sent, the loading indicator
// shows meanwhile, and the composer's list of the chat loads again after a success), and a
// tap on its permission label chooses who may use it. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/groups/group_instruction.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class ReorderableList;
}  // namespace ui

namespace groups {

class GroupInstructionSettingsPage : public Gtk::Box {
 public:
  GroupInstructionSettingsPage(core::Container& container, std::string groupId);
  ~GroupInstructionSettingsPage() override;

  const std::vector<GroupInstruction>& instructions() const { return instructions_; }
  ui::ReorderableList& reorderable() { return *list_; }
  Gtk::Widget* rowWidget(int index) const;

  // Loads the list again.
  void reload();
  // A drop: `to` counts after the row was taken out of `from`.
  void reorder(int from, int to);
  // The permission chooser of row `index`.
  std::shared_ptr<ui::DialogRoute> openAuthChooser(int index);

  class Model;

 private:
  core::Task<void> loadInstructions();
  core::Task<void> sendOrder(std::string sortText);
  core::Task<void> chooseAuth(std::int64_t instructionId, int auth);

  core::Container& container_;
  std::string groupId_;
  std::vector<GroupInstruction> instructions_;
  std::unique_ptr<Model> model_;
  ui::ReorderableList* list_ = nullptr;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
