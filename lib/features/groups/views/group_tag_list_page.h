// GroupTagListPage: the modal dialog of a group's tags (the chat information row
// "标签组设置"). Everyone lists and searches them; a manager (owner or administrator) also
// adds tags, drags a row by its handle to reorder them and taps a row for the tag's members.
// Only the newest request's answer is applied and one page request runs at a time; a
// reorder weighs every tag of the group, loading the pages not yet shown first, and the
// handles hide while a search text is set. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/groups/group_tags.h"

namespace Gtk {
class Button;
class Entry;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class ReorderableList;
}  // namespace ui

namespace groups {

class GroupTagListPage : public Gtk::Box {
 public:
  GroupTagListPage(ui::DialogRoute& route, core::Container& container, std::string groupId);
  ~GroupTagListPage() override;
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId);

  bool canManageGroupTags() const { return manager_; }
  const std::vector<GroupTag>& tags() const { return tags_; }
  const std::string& keyword() const { return keyword_; }
  int page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  bool loading() const { return loading_; }
  Gtk::Entry& searchField() { return *search_; }
  Gtk::Button& addButton() { return *add_; }
  ui::ReorderableList& reorderable() { return *list_; }
  Gtk::Widget* rowWidget(int index) const;

  // Page 1 under the current keyword, dropping what is on its way.
  void loadGroupTags();
  void onTagListSearchChanged(const std::string& text);
  // The end of the list was reached: the next page, unless one is on its way or none is left.
  void onTagListScroll();
  // A drop: `to` counts after the row was taken out of `from`.
  void reorderGroupTags(int from, int to);
  std::shared_ptr<ui::DialogRoute> openCreateDialog();
  // The member page of the shown tag `index` (managers only; null otherwise).
  std::shared_ptr<ui::DialogRoute> openTagMembers(int index);

  class Model;

 private:
  void evaluateManager();
  void reloadAfterDialog();
  void startLoad(int page);
  core::Task<void> loadPage(int page, std::uint64_t generation);
  core::Task<void> sendOrder(std::vector<GroupTag> order, std::uint64_t generation);
  void showRows();

  core::Container& container_;
  std::string groupId_;
  std::vector<GroupTag> tags_;
  std::string keyword_;
  int page_ = 1;
  bool hasMore_ = true;
  bool loading_ = false;
  bool manager_ = false;
  bool sorting_ = false;
  std::uint64_t generation_ = 0;
  std::unique_ptr<Model> model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::Button* add_ = nullptr;
  ui::ReorderableList* list_ = nullptr;
  core::Subscription infoSub_;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
