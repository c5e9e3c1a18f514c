// GroupCategoryPicker: the service's group categories, each with its sub-items as chips;
// one chip in the whole list is chosen and "确 认" hands back that category and sub-item.
// Fetched afresh each time it opens.
//
//   groups::showGroupCategoryPicker(widget, [](const groups::GroupCategoryChoice& c) { ... });
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/groups/group_creation.h"

namespace ui {
class DialogRoute;
}

namespace groups {

inline constexpr int kPickerWidth = 350;
inline constexpr int kPickerHeight = 400;

class GroupCategoryPicker : public Gtk::Box {
 public:
  using OnPicked = std::function<void(const GroupCategoryChoice&)>;
  GroupCategoryPicker(ui::DialogRoute& route, OnPicked onPicked);

  const std::vector<nlohmann::json>& categories() const { return categories_; }
  int selectedCategory() const { return selectedCategory_; }
  int selectedSubItem() const { return selectedSubItem_; }
  // The chip of sub-item `sub` of category `category`, or null.
  Gtk::ToggleButton* chip(int category, int sub);
  void select(int category, int sub);
  // "确 认".
  void confirm();

 private:
  core::Task<void> load();
  void showCategories();
  void showSelection();

  std::weak_ptr<ui::DialogRoute> route_;
  OnPicked onPicked_;
  std::vector<nlohmann::json> categories_;
  int selectedCategory_ = -1;
  int selectedSubItem_ = -1;
  Gtk::Box* sections_ = nullptr;
  std::vector<std::vector<Gtk::ToggleButton*>> chips_;
  bool showing_ = false;
  core::TaskScope tasks_;
};

void showGroupCategoryPicker(Gtk::Widget& context, GroupCategoryPicker::OnPicked onPicked);

}  // namespace groups
