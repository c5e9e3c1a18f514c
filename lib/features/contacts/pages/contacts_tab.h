// ContactsTab: the page of the home tab "通讯录". A draggable divider splits it into the list
// pane (the search field over the contacts list) and the detail pane of the selected row: a
// friend, group or bot, or an application with its answers.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/paned.h>

#include <nlohmann/json.hpp>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace contacts {

class ContactsPage;

class ContactsTab : public Gtk::Paned {
 public:
  explicit ContactsTab(core::Container& container);
  ~ContactsTab() override;

  ContactsPage& list() { return *list_; }
  Gtk::Entry& searchField() { return search_; }
  // The detail pane's content (null while nothing is selected).
  Gtk::Widget* detail() const { return detail_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void showDetail();
  bool onSearchKey(GdkEventKey* event);

  core::Container& container_;
  Gtk::Box listPane_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Entry search_;
  ContactsPage* list_ = nullptr;
  Gtk::Box detailPane_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* detail_ = nullptr;
  nlohmann::json shownRow_ = nlohmann::json::object();
  int lastWidth_ = 0;
  core::Subscription selectedSub_;
  core::Subscription removalSub_;
  core::Subscription removedSub_;
};

}  // namespace contacts
