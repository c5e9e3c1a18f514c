// A lazy list model made of functions, for the short side-page lists whose items live in
// the page (administrators, invitable friends and bots).
#pragma once

#include <functional>
#include <string>

#include "ui/lists/lazy_list.h"

namespace groups {

class CallbackListModel : public ui::LazyListModel {
 public:
  std::function<int()> count;
  std::function<int(int index)> kind;  // unset: every row is kind 0
  std::function<Gtk::Widget*(int kind)> create;
  std::function<void(Gtk::Widget& row, int index)> bind;
  std::function<std::string(int index)> key;

  int rowCount() const override { return count ? count() : 0; }
  int rowKind(int index) const override { return kind ? kind(index) : 0; }
  Gtk::Widget* createRow(int rowKind) override { return create(rowKind); }
  void bindRow(Gtk::Widget& row, int index) override { bind(row, index); }
  std::string rowKey(int index) const override { return key ? key(index) : std::string(); }
};

}  // namespace groups
