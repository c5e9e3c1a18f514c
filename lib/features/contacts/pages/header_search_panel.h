// HeaderSearchPanel: the header search's answer in place of the conversation list, one
// scrolling list of the sections in answer order, each its title and then its results
// (avatar, name, "ID:" and the id). A tap on a result opens its chat or applies to it.
// Rows exist only for what is on screen.
#pragma once

#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/contacts/pages/header_search.h"
#include "ui/lists/lazy_list.h"

namespace core {
class Container;
}

namespace contacts {

class HeaderSearchPanel : public Gtk::ScrolledWindow, private ui::LazyListModel {
 public:
  explicit HeaderSearchPanel(core::Container& container);
  ~HeaderSearchPanel() override;

  ui::LazyList& list() { return *list_; }
  // What the list shows, in order: a title ("" result) or a result.
  struct Entry {
    std::string title;
    nlohmann::json result;  // null for a title
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  int rowCount() const override { return static_cast<int>(entries_.size()); }
  int rowKind(int index) const override;
  Gtk::Widget* createRow(int kind) override;
  void bindRow(Gtk::Widget& row, int index) override;
  void show(const HeaderSearchSections& sections);

  core::Container& container_;
  std::vector<Entry> entries_;
  ui::LazyList* list_ = nullptr;
  core::Subscription sub_;
};

}  // namespace contacts
