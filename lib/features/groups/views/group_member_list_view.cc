/*
 * A scrolling member list that is itself the model of the lazy list inside it. Rows are read
 * straight from the state of members_, with no copy kept here; after a change the notifier's
 * lastChange() tells which rows to insert, refresh or remove. The owner supplies the functions
 * that make and bind row widgets, and hears through onEndReached that the bottom was reached.
 */
#include "features/groups/views/group_member_list_view.h"

#include <utility>

#include "features/groups/group_members.h"
#include "features/groups/views/group_members_rows.h"

namespace groups {

MemberListView::MemberListView(std::shared_ptr<GroupMembersNotifier> members, CreateRow create,
                               BindRow bind)
    : members_(std::move(members)), create_(std::move(create)), bind_(std::move(bind)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kMemberRowHeight;
  options.requestRowsHeight = true;
  ui::LazyListModel& model = *this;
  list_ = Gtk::make_managed<ui::LazyList>(model, options);
  add(*list_);
  signal_edge_reached().connect([this](Gtk::PositionType position) {
    if (position == Gtk::POS_BOTTOM && onEndReached) onEndReached();
  });
  set_vexpand(true);
  follow(members_);
}

// The list, destroyed with the window, asks the model for nothing on the way out.
MemberListView::~MemberListView() {
  sub_.reset();
}

// The reset comes last, so the list counts and binds rows from the new notifier. list_ must
// already exist, which is why the constructor calls this at its end.
void MemberListView::follow(std::shared_ptr<GroupMembersNotifier> members) {
  members_ = std::move(members);
  sub_ = members_->listen([this](const MemberList&) { onMembersChanged(); });
  list_->reset();
}

int MemberListView::rowCount() const { return static_cast<int>(members_->state().size()); }

Gtk::Widget* MemberListView::memberRow(int index) const { return list_->rowWidget(index); }

Gtk::Widget* MemberListView::createRow(int) { return create_(); }

void MemberListView::bindRow(Gtk::Widget& row, int index) {
  bind_(row, *members_->state()[static_cast<std::size_t>(index)]);
}

std::string MemberListView::rowKey(int index) const {
  return members_->state()[static_cast<std::size_t>(index)]->user().userid();
}

void MemberListView::onMembersChanged() {
  const MemberListChange& change = members_->lastChange();
  switch (change.kind) {
    case MemberListChange::Kind::appended:
      // A second page of 50 after 50 shown rows arrives as index 50, count 50. An empty page
      // leaves the list untouched.
      if (change.count > 0) list_->inserted(change.index, change.count);
      return;
    case MemberListChange::Kind::changed:
      list_->changed(change.index, change.count);
      return;
    case MemberListChange::Kind::removed:
      list_->removed(change.index, change.count);
      return;
    case MemberListChange::Kind::replaced:
      // Old row positions mean nothing in a new list, so it is shown from the top.
      list_->reset();
      list_->scrollToOffset(0);
      return;
  }
}

}  // namespace groups
