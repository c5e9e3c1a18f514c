/*
 * Builds the friend and bot invitation pages from the cached address book and sends an invitation
 * once a tap has been confirmed. Each page draws the cached entries first and starts a reload;
 * when reloadChanged reports a difference, the rows are built again with the keyword held at that
 * moment. Friends are shown in slices that loadNextPage copies out of the filter's result, while
 * bots go into rows_ at once. The reloads run in tasks_, which the destructors cancel because they
 * resume into the page; invitations are detached and carry copied ids, so they need no page.
 */
#include "features/groups/views/group_invite_pages.h"

#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <exception>
#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/plain_text.h"
#include "features/chat/group_bots.h"
#include "features/composer/composer_lists.h"
#include "features/contacts/address_book_cache.h"
#include "features/groups/group_members_api.h"
#include "features/groups/views/group_members_rows.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/small_confirm.h"

namespace groups {

namespace {

constexpr int kInviteEntryKind = 0;
constexpr int kInviteProgressKind = 1;
constexpr int kHiddenBotTyp = 1;

class TapEntryRow : public ui::TapArea {
 public:
  TapEntryRow() {
    row_ = Gtk::make_managed<EntryRow>();
    add(*row_);
    setHandCursor(true);
    show_all();
  }
  EntryRow& row() { return *row_; }

 private:
  EntryRow* row_;
};

// One text of id, newline and name per entry, in list order, so an added, removed, renamed or
// moved entry makes two results differ. A null list gives the same empty result as an empty one.
std::vector<std::string> bookIds(const std::shared_ptr<const BookList>& list) {
  std::vector<std::string> ids;
  if (!list) return ids;
  ids.reserve(list->size());
  for (const auto& entry : *list) ids.push_back(entry.id() + "\n" + entry.name());
  return ids;
}

// Reloads the address book; true when the list `pick` reads changed with it.
core::Task<bool> reloadChanged(std::shared_ptr<const BookList> (*pick)()) {
  // The texts are copied before the reload starts, as the cache read afterwards may already be the
  // new one.
  const std::vector<std::string> before = bookIds(pick());
  try {
    auto reload = contacts::reloadAddressBookCache();
    co_await std::move(reload);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] address book not reloaded: ") + e.what());
    co_return false;
  }
  co_return bookIds(pick()) != before;
}

ui::LazyList* sideList(CallbackListModel& model, Gtk::ScrolledWindow*& scroller) {
  ui::LazyList::Options options;
  options.estimatedRowHeight = kMemberRowHeight;
  auto* list = Gtk::make_managed<ui::LazyList>(model, options);
  scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list);
  scroller->set_vexpand(true);
  return list;
}

// A refusal shows the answer's own message, a success the fixed toast. A call that throws, or a
// body that yields no answer, ends without a toast from here.
core::Task<void> inviteFriend(std::string friendId, std::string groupId) {
  std::string body;
  try {
    auto call = inviteToGroup(std::move(friendId), proto::CT_P2P, std::move(groupId));
    body = co_await std::move(call);
  } catch (const std::exception&) {
    co_return;
  }
  auto answer = readMemberAnswer(body);
  if (!answer) co_return;
  app::showToast(answer->failed ? answer->msg : std::string(kFriendInvitedToast));
}

core::Task<void> refreshBotsQuietly(std::shared_ptr<chat::GroupBotsHolder> bots) {
  try {
    auto again = bots->refresh();
    co_await std::move(again);
  } catch (const std::exception&) {
    // the rows keep what they knew
  }
}

// The instructions are awaited before the menus inside one try, so when the first load throws, the
// menus are not requested. The container has to outlive this task, because the menu provider is
// looked up after the first co_await.
core::Task<void> reloadChatLists(core::Container* container, std::string chatId,
                                 proto::ChatType chatType) {
  try {
    auto instructions = composer::loadInstructions(
        container->get(composer::instructionListProvider, chatId), chatId, chatType);
    co_await std::move(instructions);
    auto menus =
        composer::loadMenus(container->get(composer::menuListProvider, chatId), chatId, chatType);
    co_await std::move(menus);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] bot lists not reloaded: ") + e.what());
  }
}

core::Task<void> inviteBot(core::Container* container, std::string botId, std::string chatId,
                           proto::ChatType chatType) {
  std::string body;
  try {
    auto call = inviteToGroup(std::move(botId), proto::CT_BOT, chatId);
    body = co_await std::move(call);
  } catch (const std::exception&) {
    co_return;
  }
  auto answer = readMemberAnswer(body);
  if (!answer) co_return;
  if (!answer->msg.empty()) app::showToast(answer->msg);
  if (answer->failed) co_return;
  // Both refreshes are detached, so the drawer closes without waiting for them. The bots holder is
  // passed as a shared_ptr and stays alive until its refresh ends.
  refreshBotsQuietly(container->get(chat::groupBotsProvider, chatId)).detach();
  reloadChatLists(container, chatId, chatType).detach();
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
}

}  // namespace

// The returned pointers lead into the list itself. indexed_ holds that list, so they stay valid
// until a call with another list replaces it; a caller that keeps entries longer has to copy them.
std::vector<const proto::AddressBookInfo*> FriendFilter::matching(
    const std::shared_ptr<const BookList>& friends, const std::string& keyword) {
  std::vector<const proto::AddressBookInfo*> out;
  if (!friends) return out;
  // Made with the first list shown (the empty text), so no keystroke pays for it.
  if (indexed_ != friends) {
    // Snapshots are compared by pointer, not by content. lowered_[i] has to belong to
    // (*friends)[i], so both are renewed together. A friend with name Ann, nickname Bo and id U7
    // is kept as "ann", "bo" and "u7" in one text, where the keyword "BO" is found as "bo".
    indexed_ = friends;
    lowered_.clear();
    lowered_.reserve(friends->size());
    for (const auto& entry : *friends) {
      lowered_.push_back(core::lowerText(entry.name()) + "\n" + core::lowerText(entry.nickname()) +
                         "\n" + core::lowerText(entry.id()));
    }
  }
  if (keyword.empty()) {
    out.reserve(friends->size());
    for (const auto& entry : *friends) out.push_back(&entry);
    return out;
  }
  const std::string needle = core::lowerText(keyword);
  for (std::size_t i = 0; i < friends->size(); ++i) {
    // The needle never holds "\n" from a one-line field, so it cannot span two texts.
    if (lowered_[i].find(needle) != std::string::npos) out.push_back(&(*friends)[i]);
  }
  return out;
}

std::vector<proto::AddressBookInfo> invitableBots(const BookList& bots,
                                                  const std::string& keyword) {
  std::vector<proto::AddressBookInfo> out;
  const std::string needle = core::lowerText(keyword);
  for (const auto& bot : bots) {
    if (bot.typ() == kHiddenBotTyp) continue;
    // An empty keyword is found at position 0 of any name, so it lists each bot that is not
    // hidden. "bot" misses "News Bot" as typed and finds it once both are lowered.
    if (bot.name().find(keyword) != std::string::npos ||
        core::lowerText(bot.name()).find(needle) != std::string::npos) {
      out.push_back(bot);
    }
  }
  return out;
}

InviteFriendsPage::InviteFriendsPage(core::Container& container,
                                     conversations::ConversationRow conversation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      groupId_(conversation ? conversation->chatId : std::string()) {
  addGroupMembersCss();
  get_style_context()->add_class("group-member-page");
  pack_start(*buildSidePageTitle("邀请好友"), Gtk::PACK_SHRINK);
  search_ = buildMemberSearchField();
  search_->signal_changed().connect([this] {
    search(search_->get_text());
    tasks_.spawn(reloadBook());
  });
  pack_start(*search_, Gtk::PACK_SHRINK);

  // While hasMore is set, one extra row follows the items: with 20 items the count is 21 and index
  // 20 is the progress row.
  model_.count = [this] {
    return static_cast<int>(state_.items.size()) + (state_.hasMore ? 1 : 0);
  };
  model_.kind = [this](int index) {
    return index < static_cast<int>(state_.items.size()) ? kInviteEntryKind : kInviteProgressKind;
  };
  model_.create = [](int kind) -> Gtk::Widget* {
    if (kind == kInviteProgressKind) return buildListProgressRow();
    return Gtk::make_managed<TapEntryRow>();
  };
  model_.bind = [this](Gtk::Widget& widget, int index) {
    // The progress row has nothing to bind, and its widget is not a TapEntryRow, so it must not
    // reach the cast below.
    if (index >= static_cast<int>(state_.items.size())) return;
    auto& row = static_cast<TapEntryRow&>(widget);
    const auto& entry = state_.items[static_cast<std::size_t>(index)];
    row.row().bind(entry.avatarurl(), entry.name());
    row.setAccessibleName(entry.name());
    row.setOnTap([this, index] { tapFriend(index); });
  };
  list_ = sideList(model_, scroller_);
  scroller_->signal_edge_reached().connect([this](Gtk::PositionType position) {
    if (position == Gtk::POS_BOTTOM) loadNextPage();
  });
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);

  search("");
  tasks_.spawn(reloadBook());
  show_all();
}

InviteFriendsPage::~InviteFriendsPage() {
  tasks_.cancelAll();
}

void InviteFriendsPage::search(const std::string& keyword) {
  state_.keyword = keyword;
  state_.page = 0;
  state_.items.clear();
  state_.hasMore = true;
  state_.loading = false;
  list_->reset();
  list_->scrollToOffset(0);
  loadNextPage();
}

void InviteFriendsPage::loadNextPage() {
  if (state_.loading || !state_.hasMore) return;
  state_.loading = true;
  const auto matching = filter_.matching(contacts::cachedFriends(), state_.keyword);
  const std::size_t count = matching.size();
  const std::size_t start = static_cast<std::size_t>(state_.page) * kInviteFriendsPageSize;
  const int shownBefore = static_cast<int>(state_.items.size());
  // With 45 matches the pages take 0 to 19, 20 to 39 and 40 to 44; the third ends at 45, so
  // hasMore turns false and row 45, the progress row, is removed. With no match, start 0 is not
  // below count 0: nothing is added and row 0 goes.
  if (start < count) {
    const std::size_t end = std::min(start + kInviteFriendsPageSize, count);
    for (std::size_t i = start; i < end; ++i) state_.items.push_back(*matching[i]);
    ++state_.page;
    state_.hasMore = end < count;
  } else {
    state_.hasMore = false;
  }
  state_.loading = false;
  const int added = static_cast<int>(state_.items.size()) - shownBefore;
  if (added > 0) list_->inserted(shownBefore, added);
  // The progress row goes (or, with the rows above it, moves down).
  if (!state_.hasMore) list_->removed(static_cast<int>(state_.items.size()), 1);
}

void InviteFriendsPage::tapFriend(int index) {
  if (index < 0 || index >= static_cast<int>(state_.items.size())) return;
  const proto::AddressBookInfo entry = state_.items[static_cast<std::size_t>(index)];
  std::string groupId = groupId_;
  // The id is captured by value, so the friend named in the dialog is the one invited even if a
  // search replaces the items meanwhile.
  ui::PhraseConfirmDialog::show(*this, entry.name(), "确认邀请", "进入群聊",
                                [id = entry.id(), groupId] { inviteFriend(id, groupId).detach(); });
}

core::Task<void> InviteFriendsPage::reloadBook() {
  auto reload = reloadChanged(&contacts::cachedFriends);
  const bool changed = co_await std::move(reload);
  if (changed) search(state_.keyword);
}

InviteBotPage::InviteBotPage(core::Container& container,
                             conversations::ConversationRow conversation)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chatId_(conversation ? conversation->chatId : std::string()),
      chatType_(conversation ? conversation->chatType : proto::CT_GROUP) {
  addGroupMembersCss();
  get_style_context()->add_class("group-member-page");
  pack_start(*buildSidePageTitle("邀请机器人"), Gtk::PACK_SHRINK);
  search_ = buildMemberSearchField();
  search_->signal_changed().connect([this] {
    keyword_ = search_->get_text();
    rebuildRows();
    tasks_.spawn(reloadBook());
  });
  pack_start(*search_, Gtk::PACK_SHRINK);

  model_.count = [this] { return static_cast<int>(rows_.size()); };
  model_.create = [](int) -> Gtk::Widget* { return Gtk::make_managed<TapEntryRow>(); };
  model_.bind = [this](Gtk::Widget& widget, int index) {
    auto& row = static_cast<TapEntryRow&>(widget);
    const auto& bot = rows_[static_cast<std::size_t>(index)];
    row.row().bind(bot.avatarurl(), bot.name());
    row.setAccessibleName(bot.name());
    row.setOnTap([this, index] { tapBot(index); });
  };
  list_ = sideList(model_, scroller_);
  pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);

  rebuildRows();
  tasks_.spawn(reloadBook());
  show_all();
}

InviteBotPage::~InviteBotPage() {
  tasks_.cancelAll();
}

// Lists the bots for keyword_ from the cache as it is now; with no cached book the page is empty.
// rows_ is replaced before the reset, because the list takes its count and contents from it.
void InviteBotPage::rebuildRows() {
  auto bots = contacts::cachedBots();
  rows_ = bots ? invitableBots(*bots, keyword_) : BookList{};
  list_->reset();
}

void InviteBotPage::tapBot(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const proto::AddressBookInfo bot = rows_[static_cast<std::size_t>(index)];
  // The callback takes the container's address and copies of the ids instead of the page, as the
  // detached invitation may still run after the page is gone; the container has to outlive it.
  core::Container* c = &container_;
  ui::PhraseConfirmDialog::show(
      *this, bot.name(), "确认邀请机器人", "进入群聊",
      [c, id = bot.id(), chatId = chatId_, type = chatType_] {
        inviteBot(c, id, chatId, type).detach();
      });
}

core::Task<void> InviteBotPage::reloadBook() {
  auto reload = reloadChanged(&contacts::cachedBots);
  const bool changed = co_await std::move(reload);
  if (changed) rebuildRows();
}

}  // namespace groups
