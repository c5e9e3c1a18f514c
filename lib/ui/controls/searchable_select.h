// SearchableSelect: a text field with suggestions that never restricts the value.
//
//   auto* field = Gtk::make_managed<ui::SearchableSelect>(ui::SearchableSelect::Params{
//       .label = "基础模型", .hint = "...", .items = models, .labelKey = "name",
//       .value = current, .onChanged = [](const std::string& v) { save(v); }});
//
// The list opens under the field while it has the focus and re-orders itself by how well
// each suggestion matches what was typed (filterItems); picking one puts its label into the
// field. Whatever is in the field is reported through onChanged. Without items the arrow is
// disabled and the list never opens. update() takes new parameters from the parent: a new
// value replaces the text, new items re-rank. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "ui/controls/select_match.h"

namespace ui {

inline constexpr std::chrono::milliseconds kSelectCloseDelay{150};
inline constexpr int kSelectListMaxHeight = 200;

class SearchableSelect : public Gtk::Box {
 public:
  struct Params {
    std::string label;
    std::string hint;
    std::vector<SelectItem> items;
    std::string labelKey = "name";
    std::string value;
    std::function<void(const std::string&)> onChanged;
  };

  explicit SearchableSelect(Params params);
  ~SearchableSelect() override;

  void update(Params params);

  bool open() const { return open_; }
  const std::vector<SelectItem>& filtered() const { return filtered_; }
  Gtk::Entry& field() { return entry_; }
  Gtk::Button& arrow() { return arrow_; }
  // Row i of the list (named "item_" + i); null when there is none.
  Gtk::Widget* row(std::size_t i);
  // Picks row i as a tap on it would.
  void pick(std::size_t i);

 private:
  void setOpen(bool open);
  void setTextQuietly(const std::string& text);
  void caretToEndSoon();
  void applyFilter();
  void rebuildRows();
  void onTextChanged();
  void onFocusChanged(bool focused);
  void onArrow();
  void dropFocus();

  Params params_;
  bool open_ = false;
  bool updating_ = false;
  std::vector<SelectItem> filtered_;

  Gtk::Label title_;
  Gtk::Box fieldBox_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Entry entry_;
  Gtk::Button arrow_;
  Gtk::Image arrowIcon_;
  Gtk::ScrolledWindow listScroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Gtk::Widget*> rows_;
  core::TimerHandle closeTimer_;
  sigc::connection caretIdle_;
};

}  // namespace ui
