/*
 * Shows a group's members under a search field, with a menu for each row. The search text and the
 * reaching of the list's end go to the picker, which works on members_, and the list view follows
 * that same notifier. When a menu opens, menuFor combines the member's entry with the chat info
 * and the address book, and the choice goes through choose to runMemberAction. The address book is
 * requested once in the background, so menuFor looks at what has arrived without waiting.
 */
#include "features/groups/views/group_member_list_page.h"

#include <gtkmm/entry.h>

#include <exception>
#include <utility>

#include "app/menus/context_menu_region.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/contacts/address_book_holders.h"
#include "features/groups/group_member_actions.h"
#include "features/groups/group_members.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_members_rows.h"

namespace groups {

namespace {

// The region keeps the user id of the row it shows (rows are recycled).
class MemberMenuRow : public app::ContextMenuRegion {
 public:
  MemberMenuRow() {
    row_ = Gtk::make_managed<MemberRow>(true);
    add(*row_);
    show_all();
  }
  MemberRow& row() { return *row_; }

 private:
  MemberRow* row_;
};

core::Task<void> readAddressBookOnce(std::shared_ptr<contacts::AddressBookHolder> book) {
  try {
    auto load = book->future();
    co_await std::move(load);
  } catch (const std::exception&) {
    // no address book: no member counts as being in it
  }
}

// False also stands for a book that has no value yet, so a menu opened early treats the member as
// not being in it.
bool inLoadedAddressBook(const contacts::AddressBookHolder& book, const std::string& id) {
  const auto& value = book.state().value;
  if (!value) return false;
  for (const auto& entry : *value) {
    if (entry.id() == id) return true;
  }
  return false;
}

}  // namespace

// The initialisers depend on the order of declaration: members_ reads chatId_, and picker_ takes
// members_. A null conversation leaves an empty chat id.
GroupMemberListPage::GroupMemberListPage(core::Container& container,
                                         conversations::ConversationRow conversation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chatId_(conversation ? conversation->chatId : std::string()),
      members_(core::makeHolder<GroupMembersNotifier>(chatId_, true)),
      picker_(std::make_unique<MemberPicker>(members_)) {
  addGroupMembersCss();
  get_style_context()->add_class("group-member-page");
  pack_start(*buildSidePageTitle("群成员"), Gtk::PACK_SHRINK);
  search_ = buildMemberSearchField();
  search_->signal_changed().connect([this] { picker_->search(search_->get_text()); });
  pack_start(*search_, Gtk::PACK_SHRINK);

  list_ = Gtk::make_managed<MemberListView>(
      members_, [this] {
        auto* row = Gtk::make_managed<MemberMenuRow>();
        // The user id is read when the menu opens, not when the row is made, because the same
        // widget is bound to other members later.
        row->itemsOnOpen = [this, row] { return menuFor(row->row().userId()); };
        return row;
      },
      [](Gtk::Widget& widget, const proto::GroupMember& member) {
        auto& row = static_cast<MemberMenuRow&>(widget);
        row.row().bind(member);
        row.key = member.user().userid();
      });
  list_->onEndReached = [this] { picker_->loadMore(); };
  pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);

  readAddressBookOnce(container_.get(contacts::addressBookProvider)).detach();
  picker_->search("");
  show_all();
}

// The picker's tasks go before the rows they fill.
GroupMemberListPage::~GroupMemberListPage() { picker_.reset(); }

std::vector<app::ContextMenuItem> GroupMemberListPage::menuFor(const std::string& userId) {
  const proto::GroupMember* member = members_->findMember(userId);
  if (!member) return {};
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, chatId_)->state();
  MemberMenuContext context;
  context.viewerManages = chat::canManageChat(info);
  context.blockFriends = info.blockFriends != 0;
  context.inAddressBook =
      inLoadedAddressBook(*container_.get(contacts::addressBookProvider), userId);
  return buildMemberMenu(*member, context,
                         [this, userId](MemberChoice choice) { choose(userId, choice); });
}

// Looks the member up again, since the list may have changed while the menu was open; for a member
// no longer listed the choice does nothing.
void GroupMemberListPage::choose(const std::string& userId, MemberChoice choice) {
  const proto::GroupMember* member = members_->findMember(userId);
  if (!member) return;
  MemberActionTarget target{chatId_, *member, members_};
  runMemberAction(container_, *this, target, choice);
}

}  // namespace groups
