// A scrolled lazy list of a GroupMembersNotifier's rows: only the rows on screen (and a
// margin) exist as widgets, recycled as the list scrolls. It follows the notifier's changes
// and tells its owner once per arrival at the end of the list (the scrolled window's
// edge-reached), not per scroll event. Main loop only.
#pragma once

#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

#include "core/state/subscription.h"
#include "ui/lists/lazy_list.h"

namespace proto {
class GroupMember;
}

namespace groups {

class GroupMembersNotifier;

class MemberListView : public Gtk::ScrolledWindow, private ui::LazyListModel {
 public:
  using CreateRow = std::function<Gtk::Widget*()>;
  using BindRow = std::function<void(Gtk::Widget& row, const proto::GroupMember& member)>;

  MemberListView(std::shared_ptr<GroupMembersNotifier> members, CreateRow create, BindRow bind);
  ~MemberListView() override;

  // Shows the members of another notifier.
  void follow(std::shared_ptr<GroupMembersNotifier> members);
  std::function<void()> onEndReached;

  ui::LazyList& list() { return *list_; }
  int rowCount() const override;
  // The row widget of member `index` while it is in the list's range.
  Gtk::Widget* memberRow(int index) const;

 private:
  Gtk::Widget* createRow(int kind) override;
  void bindRow(Gtk::Widget& row, int index) override;
  std::string rowKey(int index) const override;
  void onMembersChanged();

  std::shared_ptr<GroupMembersNotifier> members_;
  CreateRow create_;
  BindRow bind_;
  ui::LazyList* list_ = nullptr;
  core::Subscription sub_;
};

}  // namespace groups
