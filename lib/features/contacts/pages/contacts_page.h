// ContactsPage: the list pane of the contacts tab. Four collapsible sections, at most one
// expanded: the applications (paged from the server), the friends, the joined groups and the
// bots of the address book, one LazyList of headers, rows and the applications' footer. A
// tap publishes the row to the selection holders; a right click deletes the friend, leaves
// the group, removes the bot or deletes the application. Rows exist only for what is on
// screen.
#pragma once

#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/contacts/pages/contacts_model.h"
#include "ui/lists/lazy_list.h"

namespace core {
class Container;
}

namespace contacts {

class ContactsPage : public Gtk::ScrolledWindow, private ui::LazyListModel {
 public:
  explicit ContactsPage(core::Container& container);
  ~ContactsPage() override;

  ContactsModel& model() { return model_; }
  const std::vector<ContactEntry>& entries() const { return entries_; }
  ui::LazyList& list() { return *list_; }

  // The address book into the sections and, beside it, page 1 of the applications.
  core::Task<void> reloadContacts();
  // One page of applications; a failed request is raised (and nothing changes).
  core::Task<void> loadApplications(int page, bool append = false);
  // The next page, one at a time; a failure toasts "加载失败: " and steps the page back.
  core::Task<void> loadMoreApplications();
  void toggleSection(int index);
  void filterContacts(const std::string& keyword);
  core::Task<void> onContactTap(nlohmann::json raw);
  void markApplicationHandled(std::int64_t requestId);
  // An application's field changed in the detail pane (its answer): the row shows it.
  void setApplicationField(std::int64_t requestId, const char* key, std::int64_t value);
  // After the confirm: deletes the row's friend, group, bot or application.
  core::Task<void> deleteRow(ContactItem item);
  // The confirm dialog, then deleteRow.
  void confirmDelete(const ContactItem& item);

  // The flattened lines again from the model.
  void rebuild();
  // Likewise, into the rows already bound at their indices (a filter keystroke): they are
  // bound again in place, not released and taken back from the pool.
  void rebindInPlace();

 private:
  int rowCount() const override { return static_cast<int>(entries_.size()); }
  int rowKind(int index) const override;
  Gtk::Widget* createRow(int kind) override;
  void bindRow(Gtk::Widget& row, int index) override;

  // In the next turn of the loop (while the page exists): the loaded sections as shown.
  void publishSoon();
  void onScrolled();
  core::Task<void> loadFirstApplications();

  core::Container& container_;
  ContactsModel model_;
  std::vector<ContactEntry> entries_;
  ui::LazyList* list_ = nullptr;
  sigc::connection publishTimer_;
  core::TaskScope tasks_;
};

}  // namespace contacts
