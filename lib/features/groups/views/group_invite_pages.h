// The invitation pages beside the chat information page of a group.
//
// InviteFriendsPage (key selectFriend): the cached friends 20 a page, filtered by the search
// text in the name, nickname or id (any letter case); the next page is added at the end of
// the list, and a progress row stands there while more are left. A tap asks, then invites;
// the page stays open.
//
// InviteBotPage (second-level key selectBot): the cached bots whose name holds the search
// text (any letter case), never those of typ 1. An accepted invitation refreshes the group's
// bots, reloads the chat's instructions and menus and closes the information drawer.
//
// Both start an address-book reload when opened and at each change of the search text (not
// per redraw), and show the new book once it arrived. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/proto/conversation.pb.h"
#include "features/conversations/conversation_item.h"
#include "features/groups/views/group_list_model.h"

namespace Gtk {
class Entry;
class ScrolledWindow;
}  // namespace Gtk

namespace core {
class Container;
}

namespace groups {

inline constexpr int kInviteFriendsPageSize = 20;
inline constexpr char kFriendInvitedToast[] = "已通知好友";

using BookList = std::vector<proto::AddressBookInfo>;

// The friends whose lower-cased name, nickname or id holds the lower-cased keyword (every
// one for an empty keyword), in the cache's order. The lowered texts of one cache snapshot
// are made once, with the first list shown, so a keystroke only searches.
class FriendFilter {
 public:
  std::vector<const proto::AddressBookInfo*> matching(
      const std::shared_ptr<const BookList>& friends, const std::string& keyword);

 private:
  std::shared_ptr<const BookList> indexed_;
  std::vector<std::string> lowered_;  // name, nickname and id of each entry, joined by "\n"
};

// A bot is listed when its name holds the keyword as typed or lower-cased, and its typ is
// not 1.
std::vector<proto::AddressBookInfo> invitableBots(const BookList& bots, const std::string& keyword);

struct InviteFriendsState {
  std::string keyword;
  int page = 0;
  bool loading = false;
  bool hasMore = true;
  BookList items;
};

class InviteFriendsPage : public Gtk::Box {
 public:
  InviteFriendsPage(core::Container& container, conversations::ConversationRow conversation);
  ~InviteFriendsPage() override;

  const InviteFriendsState& state() const { return state_; }
  Gtk::Entry& searchField() { return *search_; }
  ui::LazyList& list() { return *list_; }
  bool showsProgressRow() const { return state_.hasMore; }
  // What the end of the list does.
  void loadNextPage();
  // A tap on the row of friend `index`.
  void tapFriend(int index);

 private:
  void search(const std::string& keyword);
  core::Task<void> reloadBook();

  core::Container& container_;
  std::string groupId_;
  InviteFriendsState state_;
  FriendFilter filter_;
  CallbackListModel model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  core::TaskScope tasks_;
};

class InviteBotPage : public Gtk::Box {
 public:
  InviteBotPage(core::Container& container, conversations::ConversationRow conversation);
  ~InviteBotPage() override;

  const BookList& rows() const { return rows_; }
  Gtk::Entry& searchField() { return *search_; }
  ui::LazyList& list() { return *list_; }
  void tapBot(int index);

 private:
  void rebuildRows();
  core::Task<void> reloadBook();

  core::Container& container_;
  std::string chatId_;
  proto::ChatType chatType_ = proto::CT_GROUP;
  std::string keyword_;
  BookList rows_;
  CallbackListModel model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  core::TaskScope tasks_;
};

}  // namespace groups
