/*
 * Lets the user choose a province, city and district in three linked lists and returns the names
 * with the district's code. The chosen indices in selected_ are the state that the rest follows: a
 * click updates them, the columns to its right are refilled from them, and choice() turns them
 * into names. Filling a list selects a row in code, which fires the same signal as a click, so the
 * filling_ flag tells the two apart. The confirm button pops the route with the choice, and the
 * result handler passes it to the caller.
 */
#include "features/account/views/region_picker.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>

#include "features/account/views/profile_css.h"

namespace account {

namespace {

constexpr int kRegionPickerWidth = 560;
constexpr int kColumnHeight = 280;
constexpr int kRegionPickerSpacing = 12;
constexpr const char* kColumnNames[3] = {"省份", "城市", "区县"};

}  // namespace

// The list of regions is kept by reference, so it must outlive the picker.
RegionPicker::RegionPicker(ui::DialogRoute& route, const std::vector<RegionEntry>& regions,
                           const std::string& presetCode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kRegionPickerSpacing), regions_(regions) {
  get_style_context()->add_class("profile-picker");
  auto* title = Gtk::make_managed<Gtk::Label>("选择所在地");
  title->get_style_context()->add_class("profile-picker-title");
  title->set_xalign(0);
  pack_start(*title, false, false);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRegionPickerSpacing);
  row->set_homogeneous(true);
  for (int c = 0; c < 3; ++c) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_size_request(-1, kColumnHeight);
    columns_[c] = Gtk::make_managed<Gtk::ListBox>();
    columns_[c]->set_selection_mode(Gtk::SELECTION_BROWSE);
    columns_[c]->set_name(kColumnNames[c]);
    columns_[c]->signal_row_selected().connect([this, c](Gtk::ListBoxRow* selected) {
      // Selections made by fill() are ignored here. Otherwise they would run chosen() again and
      // set the later columns to 0, losing the preset. The signal also comes with a null row when
      // a selection is cleared.
      if (filling_ || !selected) return;
      scrollPending_[c] = false;  // the user's own choice stays where it was clicked
      chosen(c, selected->get_index());
    });
    // A freshly filled column keeps its chosen row centred while the picker lays out.
    scroller->get_vadjustment()->signal_changed().connect([this, c] {
      // The mark stays set after scrolling, so each further layout change centres the row again
      // until the user picks one in this column.
      if (scrollPending_[c]) scrollToSelected(c);
    });
    scroller->add(*columns_[c]);
    row->pack_start(*scroller, true, true);
  }
  pack_start(*row, true, true);

  // A code that isn't found leaves all indices at 0, so the first entry of each column is
  // selected. The indices must be set before the first fill reads them.
  if (auto path = findRegion(regions_, presetCode)) {
    selected_[0] = path->province;
    selected_[1] = path->city;
    selected_[2] = path->district;
  }
  chosen(-1, 0);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRegionPickerSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>("取消");
  cancel->get_style_context()->add_class("profile-picker-cancel");
  cancel->signal_clicked().connect(ui::popWith(route));
  auto* ok = Gtk::make_managed<Gtk::Button>("确定");
  ok->get_style_context()->add_class("profile-picker-ok");
  ok->set_sensitive(!regions_.empty());
  std::weak_ptr<ui::DialogRoute> weak = route.weak_from_this();
  ok->signal_clicked().connect([this, weak] {
    if (auto open = weak.lock()) open->pop(choice());
  });
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*ok, false, false);
  pack_start(*buttons, false, false);
}

void RegionPicker::fill(int column, const std::vector<RegionEntry>& entries, std::size_t selected) {
  Gtk::ListBox& list = *columns_[column];
  for (auto* child : list.get_children()) list.remove(*child), delete child;
  for (const auto& entry : entries) {
    auto* label = Gtk::make_managed<Gtk::Label>(entry.name);
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    // The list box wraps each label in a row of its own, so row indices match the indices in
    // entries.
    list.append(*label);
  }
  list.show_all();
  // An index past the end, or an empty list, finds no row and selects nothing.
  if (auto* row = list.get_row_at_index(static_cast<int>(selected))) list.select_row(*row);
  scrollPending_[column] = true;
}

void RegionPicker::scrollToSelected(int column) {
  Gtk::ListBox& list = *columns_[column];
  auto* row = list.get_selected_row();
  // The scrolled window puts a viewport around the list, so it is the list's grandparent.
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(
      list.get_parent() ? list.get_parent()->get_parent() : nullptr);
  if (!row || !scroller || row->get_allocated_height() <= 1) return;
  auto adjustment = scroller->get_vadjustment();
  const double rowTop = row->get_allocation().get_y();
  // Not laid out yet: no page, or rows not placed.
  if (adjustment->get_page_size() <= 0 || (row->get_index() > 0 && rowTop <= 0) ||
      adjustment->get_upper() < rowTop + row->get_allocated_height()) {
    return;
  }
  // Puts the row's middle at the page's middle. With a page of 280, a row 30 high at 400 gives 400
  // - 250 / 2 = 275; one at 60 gives -65, which becomes 0.
  const double centred = rowTop - (adjustment->get_page_size() - row->get_allocated_height()) / 2;
  adjustment->set_value(std::max(0.0, centred));
}

// Choosing a province resets the city and district; a city the district. column -1: the
// first fill.
void RegionPicker::chosen(int column, int index) {
  if (column >= 0) {
    selected_[column] = static_cast<std::size_t>(index);
    for (int later = column + 1; later < 3; ++later) selected_[later] = 0;
  }
  // A district has no column after it, so storing its index is enough.
  if (column == 2 || regions_.empty()) {
    if (column < 0) filling_ = false;
    return;
  }
  filling_ = true;
  if (column < 0) fill(0, regions_, selected_[0]);
  const auto& province = regions_[selected_[0]];
  if (column < 1) fill(1, province.children, selected_[1]);
  if (selected_[1] < province.children.size()) {
    fill(2, province.children[selected_[1]].children, selected_[2]);
  }
  filling_ = false;
}

// Goes down level by level and stops at the first index without an entry, leaving the rest empty.
// A city without districts gives province and city, with an empty district and code.
RegionChoice RegionPicker::choice() const {
  if (selected_[0] >= regions_.size()) return {};
  const auto& province = regions_[selected_[0]];
  RegionChoice out{province.name, "", "", ""};
  if (selected_[1] >= province.children.size()) return out;
  const auto& city = province.children[selected_[1]];
  out.city = city.name;
  if (selected_[2] >= city.children.size()) return out;
  out.district = city.children[selected_[2]].name;
  out.code = city.children[selected_[2]].code;
  return out;
}

std::shared_ptr<ui::DialogRoute> openRegionPicker(Gtk::Widget& context,
                                                  const std::string& presetCode,
                                                  std::function<void(RegionChoice)> onPicked) {
  addProfileCss();
  ui::ModalOptions options;
  options.maxWidth = kRegionPickerWidth;
  return ui::pushDialog(
      context,
      [presetCode](ui::DialogRoute& r) -> Gtk::Widget* {
        return Gtk::make_managed<RegionPicker>(r, chinaRegions(), presetCode);
      },
      options,
      [onPicked](std::any result) {
        // Only a result that holds a RegionChoice reaches the callback; an empty one is dropped.
        if (const auto* choice = std::any_cast<RegionChoice>(&result); choice && onPicked) {
          onPicked(*choice);
        }
      });
}

}  // namespace account
