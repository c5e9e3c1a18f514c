/*
 * Lets the user pick one sub-item from the categories the service returns. The constructor builds
 * the frame and starts load, so the list area is empty until the answer arrives; showCategories
 * then builds chips that match the JSON index for index. The pair of selected indexes decides what
 * is shown: a click goes through select, which updates the pair, and showSelection sets every chip
 * from it. confirm turns the pair back into JSON for the callback and closes the dialog.
 */
#include "features/groups/views/group_category_picker.h"

#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/groups/api.h"
#include "features/groups/views/groups_css.h"
#include "ui/common/discard.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"

namespace groups {

namespace {

// Of the 400 height the picker requests, the list takes at least 300 and the two gaps of 10 take
// 20, which leaves 80 for the title, the button row and any padding.
constexpr int kPickerListHeight = 300;
constexpr int kPickerSpacing = 10;
constexpr int kChipSpacing = 6;

}  // namespace

// The route is held weakly, so the picker does not keep it alive and confirm can tell when it is
// gone.
GroupCategoryPicker::GroupCategoryPicker(ui::DialogRoute& route, OnPicked onPicked)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kPickerSpacing),
      route_(route.weak_from_this()),
      onPicked_(std::move(onPicked)) {
  addGroupsCss();
  get_style_context()->add_class("group-picker");
  set_size_request(kPickerWidth, kPickerHeight);
  auto* title = Gtk::make_managed<Gtk::Label>("选择分类");
  title->set_xalign(0);
  title->get_style_context()->add_class("group-picker-title");
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the chips have to wrap within the width; only the height scrolls.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_size_request(-1, kPickerListHeight);
  sections_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kChipSpacing);
  scroll->add(*sections_);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  auto* closeButton = ui::buildDialogButton(ui::popWith(route), "关 闭");
  auto* confirmButton = ui::buildDialogButton([this] { confirm(); }, "确 认", true);
  pack_start(*Gtk::make_managed<ui::AppDialogButtonRow>(
                 std::vector<Gtk::Widget*>{closeButton, confirmButton}),
             Gtk::PACK_SHRINK);
  show_all();
  // Started last because the load fills sections_, which must exist by then.
  tasks_.spawn(load());
}

// A readable list replaces the contents and a refusal shows its msg. A failed request is only
// logged, and an answer that is not a JSON object is dropped without a toast.
core::Task<void> GroupCategoryPicker::load() {
  std::string text;
  try {
    auto request = getGroupCategories();
    text = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] categories failed: ") + e.what());
    co_return;
  }
  const nlohmann::json answer = core::parseJson(text);
  if (!answer.is_object()) co_return;
  if (auto categories = categoriesOfAnswer(answer)) {
    categories_ = std::move(*categories);
    // Old indexes would point into the previous list. The pair -1, -1 matches no chip, so the new
    // list starts with nothing chosen.
    selectedCategory_ = selectedSubItem_ = -1;
    showCategories();
    co_return;
  }
  auto code = answer.find("code");
  // Only the integer 1 counts as success; a missing code or the string "1" does not, and msg is
  // then shown if it is a string.
  const bool success = code != answer.end() && code->is_number_integer() && *code == 1;
  auto msg = answer.find("msg");
  if (!success && msg != answer.end() && msg->is_string()) app::showToast(msg->get<std::string>());
}

void GroupCategoryPicker::showCategories() {
  ui::discardChildren(*sections_);
  // The stored pointers refer to the chips just discarded, so they must go before new ones are
  // added.
  chips_.clear();
  for (std::size_t c = 0; c < categories_.size(); ++c) {
    const nlohmann::json& category = categories_[c];
    auto* name = Gtk::make_managed<Gtk::Label>(nameOf(category));
    name->set_xalign(0);
    name->get_style_context()->add_class("group-picker-category");
    sections_->pack_start(*name, Gtk::PACK_SHRINK);
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(kChipSpacing);
    flow->set_row_spacing(kChipSpacing);
    flow->set_homogeneous(false);
    std::vector<Gtk::ToggleButton*> row;
    const nlohmann::json& subItems = category["subItems"];
    for (std::size_t s = 0; s < subItems.size(); ++s) {
      if (!subItems[s].is_object()) {
        // The null keeps later positions in step with the JSON: for an object, a number and an
        // object the row is chip, null, chip, and index 2 still names the third entry.
        row.push_back(nullptr);
        continue;
      }
      auto* chip = Gtk::make_managed<Gtk::ToggleButton>(nameOf(subItems[s]));
      chip->get_style_context()->add_class("group-chip");
      chip->set_sensitive(!isReservedSubItem(subItems[s]));
      const int ci = static_cast<int>(c);
      const int si = static_cast<int>(s);
      chip->signal_toggled().connect([this, ci, si] {
        // set_active emits toggled as well, so without this check showSelection would call back
        // into select while it is still updating the chips.
        if (!showing_) select(ci, si);
      });
      flow->add(*chip);
      row.push_back(chip);
    }
    chips_.push_back(std::move(row));
    sections_->pack_start(*flow, Gtk::PACK_SHRINK);
  }
  sections_->show_all();
  showSelection();
}

Gtk::ToggleButton* GroupCategoryPicker::chip(int category, int sub) {
  if (category < 0 || category >= static_cast<int>(chips_.size())) return nullptr;
  const auto& row = chips_[category];
  return sub >= 0 && sub < static_cast<int>(row.size()) ? row[sub] : nullptr;
}

// A pair without a chip, or with a disabled one, leaves the selection as it was. The redraw runs
// regardless, because a click has already flipped the button: clicking the chosen chip turns it
// off and showSelection turns it on again, so a choice can move but not be cleared.
void GroupCategoryPicker::select(int category, int sub) {
  Gtk::ToggleButton* target = chip(category, sub);
  if (target && target->is_sensitive()) {
    selectedCategory_ = category;
    selectedSubItem_ = sub;
  }
  showSelection();
}

void GroupCategoryPicker::showSelection() {
  showing_ = true;
  for (std::size_t c = 0; c < chips_.size(); ++c) {
    for (std::size_t s = 0; s < chips_[c].size(); ++s) {
      if (auto* one = chips_[c][s]) {
        one->set_active(static_cast<int>(c) == selectedCategory_ &&
                        static_cast<int>(s) == selectedSubItem_);
      }
    }
  }
  showing_ = false;
}

// With nothing chosen the dialog stays open. Otherwise the callback runs before the route is
// popped, so it is called while the dialog still stands.
void GroupCategoryPicker::confirm() {
  if (selectedCategory_ < 0 || selectedSubItem_ < 0) {
    app::showToast(kPickNothing);
    return;
  }
  const nlohmann::json& category = categories_[selectedCategory_];
  GroupCategoryChoice choice{category, category["subItems"][selectedSubItem_]};
  OnPicked picked = onPicked_;
  if (picked) picked(choice);
  if (auto route = route_.lock()) route->pop();
}

void showGroupCategoryPicker(Gtk::Widget& context, GroupCategoryPicker::OnPicked onPicked) {
  ui::ModalOptions options;
  options.barrierDismissible = true;
  options.maxWidth = kPickerWidth;
  ui::pushDialog(
      context,
      [onPicked = std::move(onPicked)](ui::DialogRoute& route) {
        return Gtk::make_managed<GroupCategoryPicker>(route, onPicked);
      },
      options);
}

}  // namespace groups
