// The invitation pages and the owner transfer: 20 friends against 21 (the progress row and
// a second page of one); a friend found by name, nickname or id in any case; "已通知好友"
// keeps the page; typ 1 bots never listed, a capitalised name found in small letters; an
// accepted bot refreshes the group's bots, reloads instructions and menus; the transfer
// sets level 0 in ChatInfo, and a tap in the select-member mode does nothing.
#include "app/menus/context_menu_region.h"
#include "features/chat/group_bots.h"
#include "features/chat/views/chat_info_page.h"
#include "features/contacts/address_book_cache.h"
#include "features/conversations/current_chat.h"
#include "features/groups/install.h"
#include "features/groups/views/group_admin_list_page.h"
#include "features/groups/views/group_invite_pages.h"
#include "features/groups/views/group_member_list_page.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_transfer_owner_page.h"
#include "tests/features/groups/members/members_env.h"

namespace {

using memberstest::kGroup;

// Adds an address book of a chosen size to the members fixture. The names and ids in it are picked
// so that the searches tell name, nickname and id matches apart.
class InviteTransferTest : public memberstest::GroupMembersTest {
 protected:
  // The friends come to count + 2, since Zoe Li and 钱七 are added: 19 gives 21, one more than a
  // page, and 18 gives exactly 20.
  void putFriends(int count) {
    std::vector<standin::BookEntry> friends;
    for (int i = 0; i < count; ++i) friends.push_back({"f" + std::to_string(i), "好友" + std::to_string(i)});
    friends.push_back({"Zed42", "Zoe Li"});
    friends.push_back({"q7", "钱七"});
    contacts_->setAddressBook(standin::addressBookOf(
        friends, {}, {{"b1", "QuizBot"}, {"b2", "天气"}, {"b3", "Quiet"}}));
    // The nickname shares nothing with the name 钱七 or the id q7, so a search that finds it must
    // have looked at the nickname.
    contacts_->setEntryDetails("q7", "Nickname Qian", 0);
    // Makes b3 the bot with typ 1. Its name Quiet starts with the same three letters as QuizBot,
    // so the search for "qui" would bring it up if it were not filtered out.
    contacts_->setEntryDetails("b3", "", 1);
  }
  // Keeps the list's order, so comparing the result checks the order too.
  std::vector<std::string> names(const groups::BookList& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name());
    return out;
  }
};

TEST_F(InviteTransferTest, FriendsPageByTwentyAndTheSearch) {
  putFriends(19);  // 21 in all
  auto& page = showPage<groups::InviteFriendsPage>(row(kGroup));
  // The first page holds 20 of the 21 and the progress row (the list's end may already have
  // asked for the second page while the rows were laid out).
  ASSERT_TRUE(waitFor([&] { return page.state().items.size() >= 20; }));
  if (page.state().items.size() == 20) EXPECT_TRUE(page.showsProgressRow());
  // Takes the list from 20 to 21. If the second page has been loaded already, the call has to
  // leave it at 21 without duplicates.
  page.loadNextPage();
  EXPECT_EQ(page.state().items.size(), 21u);
  EXPECT_FALSE(page.showsProgressRow());
  EXPECT_EQ(page.list().maxExtent() >= 0, true);

  struct Case {
    std::string text;
    std::vector<std::string> found;
  };
  // With 19 numbered friends, 好友0 to 好友18, the text 好友1 matches 好友1 itself and 好友10 to 好友18, ten
  // in all. That fits on one page, so no progress row is expected in any case.
  const Case cases[] = {
      {"zoe", {"Zoe Li"}},          // name, other case
      {"ZED4", {"Zoe Li"}},         // id
      {"nickname q", {"钱七"}},     // nickname
      {"好友1", {"好友1", "好友10", "好友11", "好友12", "好友13", "好友14", "好友15", "好友16",
                "好友17", "好友18"}},
      {"无此人", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The results are read right after the text is set, with no wait: the search runs on the
    // loaded friends within the change handler.
    page.searchField().set_text(c.text);
    EXPECT_EQ(names(page.state().items), c.found);
    EXPECT_FALSE(page.showsProgressRow());
  }
  // Exactly twenty: one page, no progress row.
  putFriends(18);
  // The reload runs detached, so the cache is polled below until it holds the new 20 friends, 18
  // numbered ones and the two fixed ones.
  contacts::reloadAddressBookCache().detach();
  page.searchField().set_text("");
  ASSERT_TRUE(waitFor([&] { return contacts::cachedFriends()->size() == 20; }));
  page.searchField().set_text("");
  ASSERT_TRUE(waitFor([&] { return page.state().items.size() == 20; }));
  EXPECT_FALSE(page.showsProgressRow());
}

TEST_F(InviteTransferTest, InvitingAFriendKeepsThePage) {
  putFriends(3);
  auto& page = showPage<groups::InviteFriendsPage>(row(kGroup));
  // Three numbered friends and the two fixed ones.
  ASSERT_TRUE(waitFor([&] { return page.state().items.size() == 5; }));
  snap(*host_, "invite_friends");
  page.tapFriend(0);
  // The dialog has to be read before confirmDialog(), which answers it and lets the request go
  // out.
  EXPECT_EQ(dialogText(), "确认邀请 好友0 进入群聊 ?");
  confirmDialog();
  EXPECT_TRUE(waitToast("已通知好友"));
  // A friend is sent with chatType 1, a bot in the test below with 3; the rest of the body has the
  // same form.
  EXPECT_EQ(lastJson(standin::kGroupInvitePath),
            (nlohmann::json{{"chatId", "f0"}, {"chatType", 1}, {"groupId", kGroup}}));
  // The refusal applies to this path from now on, and its message is what the toast shows.
  manage_->setRefusal(standin::kGroupInvitePath, std::string("已在群中"));
  page.tapFriend(1);
  confirmDialog();
  EXPECT_TRUE(waitToast("已在群中"));
  EXPECT_EQ(host_->get_children().size(), 1u);  // still shown
}

TEST_F(InviteTransferTest, BotsWithoutTypOneFoundInAnyCase) {
  putFriends(0);
  auto& page = showPage<groups::InviteBotPage>(row(kGroup));
  // Two of the three bots remain, because b3 has typ 1.
  ASSERT_TRUE(waitFor([&] { return page.rows().size() == 2; }));
  EXPECT_EQ(names(page.rows()), (std::vector<std::string>{"QuizBot", "天气"}));
  page.searchField().set_text("qui");
  EXPECT_EQ(names(page.rows()), (std::vector<std::string>{"QuizBot"}));  // never "Quiet"
  page.searchField().set_text("天");
  EXPECT_EQ(names(page.rows()), (std::vector<std::string>{"天气"}));
  page.searchField().set_text("");
  uitest::settle();
  snap(*host_, "invite_bot");

  // Accepted: the answer's msg, the group's bots refreshed, instructions then menus
  // reloaded.
  auto bots = container_->get(chat::groupBotsProvider, kGroup);
  // Starts the holder's first load before the invitation, so that this request is part of the
  // baseline below and not mistaken for a refresh.
  auto first = bots->future();
  ASSERT_TRUE(waitRequests(standin::kGroupBotsPath, 1));
  // The later check is relative to this count, since other parts may have asked for the bots as
  // well.
  const std::size_t botLists = requestsTo(standin::kGroupBotsPath);
  page.tapBot(0);
  EXPECT_EQ(dialogText(), "确认邀请机器人 QuizBot 进入群聊 ?");
  confirmDialog();
  EXPECT_TRUE(waitToast(standin::kBotInvitedMsg));
  // Row 0 is QuizBot, whose id b1 goes into chatId.
  EXPECT_EQ(lastJson(standin::kGroupInvitePath),
            (nlohmann::json{{"chatId", "b1"}, {"chatType", 3}, {"groupId", kGroup}}));
  // The holder, the instructions and the menus each ask for the group's bots again.
  EXPECT_TRUE(waitRequests(standin::kGroupBotsPath, botLists + 3));

  // Refused: its msg, nothing reloaded.
  manage_->setRefusal(standin::kGroupInvitePath, std::string("机器人已在群中"));
  const std::size_t before = requestsTo(standin::kGroupBotsPath);
  page.tapBot(1);
  confirmDialog();
  EXPECT_TRUE(waitToast("机器人已在群中"));
  // Nothing signals that a reload did not happen, so outstanding answers are let through before
  // the count is compared.
  settleAnswers();
  EXPECT_EQ(requestsTo(standin::kGroupBotsPath), before);
}

TEST_F(InviteTransferTest, TransferSetsLevelZeroAndSelectModeOnlyLists) {
  loadInfo(kGroup);
  // Starting from level 100 is what gives the later change to 0 its meaning; with any other start
  // the test stops here.
  ASSERT_EQ(info(kGroup).myLevel, 100);
  members_->putMembers(kGroup, {standin::groupMember(kGroup, chattest::kMyUserId, "我", 100),
                                standin::groupMember(kGroup, "a1", "阿管", 2),
                                standin::groupMember(kGroup, "p1", "小明", 0)});
  {
    // The block ends the use of this page's reference before the next showPage() puts another page
    // up.
    auto& select = showPage<groups::TransferOwnerPage>(row(kGroup), groups::kModeSelectMember);
    ASSERT_TRUE(waitFor([&] {
      return container_->get(groups::groupMembersProvider, kGroup)->state().size() == 3;
    }));
    // Three members fit on one page, so nothing is left to load.
    EXPECT_FALSE(select.picker().state().hasMore);
    select.tapMember("p1");
    // No dialog is open after the tap, while the same tap in the transfer mode below asks for
    // confirmation.
    EXPECT_EQ(top(), nullptr);
  }
  auto& page = showPage<groups::TransferOwnerPage>(row(kGroup), groups::kModeGroupTransfer);
  ASSERT_TRUE(waitFor([&] {
    return container_->get(groups::groupMembersProvider, kGroup)->state().size() == 3;
  }));
  snap(*host_, "transfer_owner");
  manage_->setRefusal(standin::kTransferGroupPath, std::string("不能转让"));
  page.tapMember("p1");
  EXPECT_EQ(dialogText(), "确认将群主转让给 小明 ?");
  confirmDialog();
  EXPECT_TRUE(waitToast("不能转让"));
  // A refused transfer leaves the own level alone; it changes after an accepted answer.
  EXPECT_EQ(info(kGroup).myLevel, 100);

  // An empty value lifts the refusal, so the same path answers normally again.
  manage_->setRefusal(standin::kTransferGroupPath, std::nullopt);
  // Taken before the accepted transfer, which has to fetch the administrators once more.
  const std::size_t adminFetches = requestsTo(standin::kListManagePath);
  page.tapMember("p1");
  confirmDialog();
  EXPECT_TRUE(waitToast("转让成功"));
  EXPECT_EQ(lastJson(standin::kTransferGroupPath),
            (nlohmann::json{{"groupId", kGroup}, {"userId", "p1"}}));
  EXPECT_TRUE(waitFor([&] { return info(kGroup).myLevel == 0; }));
  EXPECT_TRUE(waitRequests(standin::kListManagePath, adminFetches + 1));
  // The shared member list is emptied as well, since the levels it held are out of date after a
  // transfer.
  EXPECT_TRUE(container_->get(groups::groupMembersProvider, kGroup)->state().empty());
}

TEST_F(InviteTransferTest, EachKeyOpensItsPageBesideTheInformationPage) {
  // Registers the group pages first, so the information page created below can find them by their
  // panel keys.
  groups::installGroupMembers();
  loadInfo(kGroup);
  container_->get(conversations::currentChatProvider)->setState(row(kGroup));
  clearHost();
  auto* info = Gtk::make_managed<chat::ChatInfoPage>(*container_);
  host_->pack_start(*info, Gtk::PACK_EXPAND_WIDGET);
  host_->show_all();
  auto panel = container_->get(chat::chatInfoPanelProvider);
  auto sub = container_->get(chat::chatInfoSubPanelProvider);
  // A pair of panel keys and a test for the page that they should bring up; an empty second key
  // means that no sub panel is open.
  struct Case {
    const char* first;
    const char* second;
    std::function<bool(Gtk::Widget&)> shown;
  };
  // The argument is a null pointer that carries nothing but its type. It is not dereferenced;
  // decltype takes the target of the cast from it.
  auto is = [](auto* probe) {
    return [](Gtk::Widget& w) { return dynamic_cast<decltype(probe)>(&w) != nullptr; };
  };
  // Choosing a member and transferring the group use the same page class, so the type alone would
  // not tell the two apart and the mode is compared too.
  auto transferIn = [](const char* mode) {
    return [mode](Gtk::Widget& w) {
      auto* page = dynamic_cast<groups::TransferOwnerPage*>(&w);
      return page && page->mode() == mode;
    };
  };
  const Case cases[] = {
      {chat::kPanelGroupMember, "", is(static_cast<groups::GroupMemberListPage*>(nullptr))},
      {chat::kPanelGroupManager, chat::kSubPanelSelectMember, transferIn(groups::kModeSelectMember)},
      {chat::kPanelGroupManager, "", is(static_cast<groups::GroupAdminListPage*>(nullptr))},
      {chat::kPanelSelectFriend, "", is(static_cast<groups::InviteFriendsPage*>(nullptr))},
      {chat::kPanelGroupBot, chat::kSubPanelSelectBot, is(static_cast<groups::InviteBotPage*>(nullptr))},
      {chat::kPanelGroupTransfer, "", transferIn(groups::kModeGroupTransfer)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    // Both keys are set before the rebuild, so the page is built once for the finished pair and
    // not for the new first key with the old second one.
    panel->set(c.first);
    sub->set(c.second);
    info->rebuildNow();
    uitest::settle();
    EXPECT_NE(uitest::findWidget(*info, c.shown), nullptr);
  }
  // Clears the keys and rebuilds, so no sub page stays attached when the test ends.
  panel->set("");
  sub->set("");
  info->rebuildNow();
}

TEST_F(InviteTransferTest, MemberPageWithItsMenuOpen) {
  putGroup(kGroup, 100, 0);
  loadInfo(kGroup);
  // The first four rows each get a trait of their own: level 100, level 2, a mute and the VIP
  // mark. The picture then shows every variant beside plain rows.
  auto list = numberedMembers(kGroup, 12);
  list[0].set_userlevel(100);
  list[1].set_userlevel(2);
  list[2].set_isgagging(9999999999);
  list[3].mutable_user()->set_isvip(1);
  members_->putMembers(kGroup, list);
  auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 12; }));
  uitest::settle();
  // Row 4 is the first one without a special trait. Each row is wrapped in the region that opens
  // its menu, hence the cast.
  auto* region = dynamic_cast<app::ContextMenuRegion*>(page.listView().memberRow(4));
  ASSERT_NE(region, nullptr);
  Gtk::Allocation a = region->get_allocation();
  int x = 0, y = 0;
  // The allocation is relative to the GDK window, whereas the menu is placed in root coordinates.
  // The offsets 40 and 10 put the point inside the row.
  region->get_window()->get_root_coords(a.get_x() + 40, a.get_y() + 10, x, y);
  region->openAt(x, y);
  uitest::settle();
  EXPECT_TRUE(region->menuOpen());
  snap(*host_, "member_list");
  // The menu is a separate toplevel and so is not part of the host's picture. Where there is no
  // native session, its picture is left out.
  if (app::NativeMenuSession* session = region->nativeSession(); session && session->root) {
    snap(*Glib::wrap(session->root), "member_menu");
  }
  // Closed by hand, so the menu does not outlive the row it belongs to.
  region->closeMenu();
}

}  // namespace
