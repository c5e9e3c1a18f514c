// GroupMemberListPage: the member list beside the chat information page of a group (key
// groupMember): a search field (every change searches at once) over the members 50 a page,
// the next page asked for at the end of the list. A right click on a row opens the member
// menu (group_member_menu.h), whose items act through group_member_actions.h. The page
// keeps its own list: only the answer to its latest request is applied. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "features/conversations/conversation_item.h"
#include "features/groups/group_member_menu.h"

namespace Gtk {
class Entry;
}

namespace core {
class Container;
}

namespace groups {

class GroupMembersNotifier;
class MemberListView;
class MemberPicker;

class GroupMemberListPage : public Gtk::Box {
 public:
  GroupMemberListPage(core::Container& container, conversations::ConversationRow conversation);
  ~GroupMemberListPage() override;

  Gtk::Entry& searchField() { return *search_; }
  MemberListView& listView() { return *list_; }
  GroupMembersNotifier& members() { return *members_; }
  const MemberPicker& picker() const { return *picker_; }
  // The menu a right click on the row of `userId` opens now (empty when it is not listed).
  std::vector<app::ContextMenuItem> menuFor(const std::string& userId);

 private:
  void choose(const std::string& userId, MemberChoice choice);

  core::Container& container_;
  std::string chatId_;
  std::shared_ptr<GroupMembersNotifier> members_;
  std::unique_ptr<MemberPicker> picker_;
  Gtk::Entry* search_ = nullptr;
  MemberListView* list_ = nullptr;
};

}  // namespace groups
