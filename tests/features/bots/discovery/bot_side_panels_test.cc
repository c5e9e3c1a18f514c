// A bot's users and groups panels: paging at the end of the scroll, search on every change,
// stale answers dropped, the menus by row and the removals.
#include <algorithm>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/menus/context_menu_item.h"
#include "app/menus/context_menu_region.h"
#include "core/proto/bot.pb.h"
#include "features/bots/panels/bot_followers_page.h"
#include "features/bots/panels/bot_groups_page.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_info_page.h"
#include "features/conversations/current_chat.h"
#include "ui/common/tap_area.h"
#include "features/contacts/address_book_holders.h"
#include "tests/core/async/log_capture.h"
#include "tests/features/bots/discovery/discovery_env.h"
#include "tests/support/standin_contacts.h"
#include "ui/dialogs/action_confirm.h"

namespace {

using namespace std::chrono_literals;
using bots::BotFollowersPage;
using bots::BotGroupsPage;
using bots::BotSideList;
using standin::BotSideRecord;

constexpr char kBot[] = "bot-1";

// Ids and names count up together, so a name tells which page its row came from: with 20 rows a
// page, "用户21" is the first row of page 2. The last field alternates 1, 0 from u1 on.
std::vector<BotSideRecord> people(int n, int from = 1) {
  std::vector<BotSideRecord> out;
  for (int i = from; i < from + n; ++i) {
    out.push_back({"u" + std::to_string(i), "用户" + std::to_string(i), "", i % 2});
  }
  return out;
}

std::vector<std::string> titles(const std::vector<app::ContextMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.label());
  return out;
}

class BotSidePanelsTest : public botstest::DiscoveryEnv {
 protected:
  // A skip in the base SetUp returns from the base alone, so it has to be asked for here before
  // the fixture's members are used.
  void SetUp() override {
    DiscoveryEnv::SetUp();
    if (IsSkipped()) return;
    setCreator(botstest::kUserId);
  }
  void setCreator(const std::string& creator) {
    proto::Bot bot;
    bot.set_botid(kBot);
    bot.set_botname("我的机器人");
    bot.set_createby(creator);
    info_->putBot(bot);
    chat::ChatInfo info = chat::chatInfoFromBot(kBot, bot);
    chat::updateChatInfo(*container_->get(chat::chatInfoProvider, kBot), info);
  }
  conversations::ConversationRow botChat() {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = kBot;
    row->chatType = proto::CT_BOT;
    return row;
  }
  // The first page has been answered when this returns. The wait is an EXPECT because the ASSERT
  // macros need a function that returns void.
  template <class P>
  P* openPanel() {
    auto* panel = show(Gtk::make_managed<P>(*container_, botChat()));
    EXPECT_TRUE(waitFor([panel] { return !panel->requestInFlight(); }));
    return panel;
  }
  // Every row's title, in order.
  static std::vector<std::string> names(const BotSideList& panel) {
    std::vector<std::string> out;
    for (const auto& e : panel.entries()) out.push_back(e.name);
    return out;
  }
  // Holds what was sent since the requests were last cleared, the first page that openPanel waits
  // for included.
  std::vector<proto::BotFollowerListRequest> followerRequests() const {
    std::vector<proto::BotFollowerListRequest> out;
    for (const auto& r : service_->requestsTo(standin::kFollowerListEndpoint)) {
      out.emplace_back().ParseFromString(r.body);
    }
    return out;
  }
  // Suits one change at a time, since it waits for the answer; the stale-answer test sets the text
  // itself to have several requests out together.
  void type(BotSideList& panel, const std::string& text) {
    panel.searchField().set_text(text);
    EXPECT_TRUE(waitFor([&panel] { return !panel.requestInFlight(); }));
  }
  bool settled(BotSideList& panel) {
    return waitFor([&panel] { return !panel.requestInFlight(); });
  }
  // Confirms (or closes) the removal dialog the row's last menu item opens.
  void chooseRemoval(BotSideList& panel, int row, const std::string& button) {
    auto items = panel.rowRegion(row)->itemsOnOpen();
    // back() on an empty list is undefined, hence the stop. An ASSERT in this helper leaves the
    // helper and not the test that called it.
    ASSERT_FALSE(items.empty());
    items.back().onTap();
    uitest::settle();
    auto* dialog = openDialog<ui::ActionConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    click(*dialog, button);
    uitest::settle();
  }
};

TEST_F(BotSidePanelsTest, PagesComeTwentyAtATimeAtTheEnd) {
  // One row of the table is a follower count and what must hold after the panel has reached its
  // end once.
  struct Case {
    int followers;
    std::vector<int> pagesAsked;  // after the first page and one arrival at the end
    int rows;
    bool hasMore;
  };
  // A page shorter than 20 ends the list, so with 7 followers the end asks nothing more. With
  // exactly 20 the full first page can't tell, so page 2 is asked and comes back empty. With 45
  // two full pages give 40 rows and leave more to come.
  for (const Case& c : {Case{7, {1}, 7, false}, Case{20, {1, 2}, 20, false}, Case{45, {1, 2}, 40, true}}) {
    SCOPED_TRACE(c.followers);
    // The service lives through all the cases, so without this the pages asked in an earlier case
    // would be counted again.
    service_->clearRequests();
    discovery_->setFollowers(kBot, people(c.followers));
    BotFollowersPage* panel = openPanel<BotFollowersPage>();
    EXPECT_EQ(panel->rowCount(), std::min(c.followers, 20));
    panel->reachEnd();
    ASSERT_TRUE(settled(*panel));
    std::vector<int> asked;
    for (const auto& r : followerRequests()) {
      asked.push_back(r.pagination().page());
      EXPECT_EQ(r.pagination().size(), 20);
      EXPECT_EQ(r.botid(), kBot);
      EXPECT_FALSE(r.has_header());
    }
    EXPECT_EQ(asked, c.pagesAsked);
    EXPECT_EQ(panel->rowCount(), c.rows);
    EXPECT_EQ(panel->hasMore(), c.hasMore);
  }
}

TEST_F(BotSidePanelsTest, ScrollingToTheEndAsksTheNextPage) {
  discovery_->setFollowers(kBot, people(45));
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  ASSERT_EQ(panel->rowCount(), 20);
  auto adjustment = panel->scrollController();
  // Until the rows are laid out taller than the view, upper minus page size is zero and setting
  // that value would scroll nothing.
  ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
  // Upper minus page size is the greatest value an adjustment takes, which is the very end of the
  // scroll.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_TRUE(waitFor([&] { return panel->rowCount() == 40; }));
  EXPECT_EQ(panel->currentPage(), 2);
  EXPECT_EQ(names(*panel)[20], "用户21");
}

TEST_F(BotSidePanelsTest, TwoEndsDuringASlowPageGiveEachRowOnce) {
  discovery_->setFollowers(kBot, people(45));
  // Page 2 alone is slow, so opening the panel isn't held up.
  discovery_->setPageDelay(standin::kFollowerListEndpoint, 2, 500ms);
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  panel->reachEnd();
  panel->reachEnd();  // page 2 is still on its way
  // The page number moves on when the page is asked, before its answer, and the second end has not
  // pushed it to 3.
  EXPECT_EQ(panel->currentPage(), 2);
  ASSERT_TRUE(settled(*panel));
  std::vector<std::string> expected;
  for (int i = 1; i <= 40; ++i) expected.push_back("用户" + std::to_string(i));
  EXPECT_EQ(names(*panel), expected);
  EXPECT_EQ(followerRequests().size(), 2u);
  // Page 3 brings the remaining 5 rows, and being shorter than 20 it ends the list.
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  EXPECT_EQ(panel->rowCount(), 45);
  EXPECT_FALSE(panel->hasMore());
}

TEST_F(BotSidePanelsTest, SearchAsksPageOneAtEveryChangeAndDropsStaleAnswers) {
  // "小明" is the 26th record and so on page 2, which the search must find without that page being
  // loaded first.
  auto list = people(25);
  list.push_back({"x1", "小明", "", 0});
  discovery_->setFollowers(kBot, list);
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  ASSERT_EQ(panel->rowCount(), 26);

  type(*panel, "没有这个人");
  EXPECT_EQ(panel->rowCount(), 0);
  EXPECT_EQ(panel->currentPage(), 1);
  EXPECT_EQ(followerRequests().back().followername(), "没有这个人");
  // Clearing the field starts over: 20 rows of page 1, not the 26 that were loaded before the
  // search.
  type(*panel, "");
  EXPECT_EQ(panel->rowCount(), 20);
  EXPECT_EQ(followerRequests().back().pagination().page(), 1);

  // A slow answer for an older keyword arrives after the newer one and is dropped.
  discovery_->setDelay(standin::kFollowerListEndpoint, 600ms);
  panel->searchField().set_text("用户");
  // Lets the request for "用户" go out under the 600 ms delay before the delay is set back to zero
  // for the next ones.
  uitest::settle();
  discovery_->setDelay(standin::kFollowerListEndpoint, 0ms);
  panel->searchField().set_text(" 小明");
  uitest::settle();
  panel->searchField().set_text("小明");
  ASSERT_TRUE(settled(*panel));
  // The condition is never true, so this just runs the loop for 900 ms, longer than the 600 ms
  // delay. A late answer has time to arrive and would show in the names below.
  testsupport::runLoopUntil([] { return false; }, 900ms);
  EXPECT_EQ(names(*panel), std::vector<std::string>{"小明"});
  EXPECT_EQ(panel->searchKeyword(), "小明");
  // The last three keywords, sent as typed; the slow one may be recorded in any place.
  const auto requests = followerRequests();
  // Stepping back three from the end needs at least three requests.
  ASSERT_GE(requests.size(), 3u);
  std::vector<std::string> last;
  for (auto r = requests.end() - 3; r != requests.end(); ++r) last.push_back(r->followername());
  // Sorting takes the arrival order out of the comparison. By bytes the keyword with the leading
  // space comes first, then "小明", then "用户".
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<std::string>{" 小明", "小明", "用户"})) << "sent as typed";
}

TEST_F(BotSidePanelsTest, FailuresKeepTheListAndRefusalsToast) {
  discovery_->setFollowers(kBot, people(30));
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  // A refusal is an answer that carries a message, and that message is toasted; the HTTP failure
  // further down has none to show.
  discovery_->refuse(standin::kFollowerListEndpoint, proto::CS_UNKNOWN, "列表暂不可用");
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  EXPECT_TRUE(toasted("列表暂不可用"));
  EXPECT_EQ(panel->rowCount(), 20);
  discovery_->failHttp(standin::kFollowerListEndpoint);
  // The refusal's toast is still counted, so silence is checked as no growth rather than as zero.
  const std::size_t toastsBefore = toasts().size();
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  EXPECT_EQ(toasts().size(), toastsBefore) << "a failed request shows nothing";
  EXPECT_EQ(panel->rowCount(), 20);
  // The page that failed is the one asked next.
  discovery_->clearFailures();
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  // Two failed tries have not moved the panel past page 2, so its 10 rows join the first 20.
  EXPECT_EQ(followerRequests().back().pagination().page(), 2);
  EXPECT_EQ(panel->rowCount(), 30);
}

TEST_F(BotSidePanelsTest, FollowerMenusByRow) {
  contacts_->setAddressBook(standin::addressBookOf({{"u2", "用户2"}}, {}, {}));
  // The first row carries the signed-in user's id, which SetUp also made the creator; u2 is in the
  // address book and u3 is not. That gives one row for each menu.
  discovery_->setFollowers(kBot, {{botstest::kUserId, "机器人作者", "", 1},
                                  {"u2", "用户2", "", 0},
                                  {"u3", "用户3", "", 0}});
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  ASSERT_EQ(panel->rowCount(), 3);
  auto book = container_->get(contacts::addressBookProvider);
  // Whether a row offers "聊天" or "添加好友" rests on the address book, so it must have loaded before
  // the menus are read.
  ASSERT_TRUE(waitFor([&] { return book->state().phase == core::AsyncPhase::value; }));
  using Titles = std::vector<std::string>;
  EXPECT_EQ(titles(panel->rowRegion(0)->itemsOnOpen()), (Titles{"添加好友"})) << "the creator";
  EXPECT_EQ(titles(panel->rowRegion(1)->itemsOnOpen()), (Titles{"聊天", "移除成员"}));
  EXPECT_EQ(titles(panel->rowRegion(2)->itemsOnOpen()), (Titles{"添加好友", "移除成员"}));

  panel->rowRegion(2)->itemsOnOpen()[0].onTap();
  ASSERT_TRUE(waitFor([this] { return toasted("申请成功"); }));
  EXPECT_EQ(jsonBodies(standin::kFriendApplyEndpoint).back(),
            (nlohmann::json{{"chatId", "u3"}, {"chatType", 1}, {"remark", ""}}));

  testsupport::LogCapture log;
  panel->rowRegion(2)->onDismissed();
  EXPECT_TRUE(log.contains("onDismissed"));

  // "聊天" opens the one-to-one chat with the friend.
  conversations_->setConversations({standin::conversationEntry("u2", proto::CT_P2P, "用户2")});
  panel->rowRegion(1)->itemsOnOpen()[0].onTap();
  // `opened_` collects the chats opened, and the search in it allows for others besides u2.
  EXPECT_TRUE(waitFor([this] { return std::find(opened_.begin(), opened_.end(), "u2") != opened_.end(); }));
}

TEST_F(BotSidePanelsTest, ConfirmedRemovalReloadsPageOneAndTheBotsInformation) {
  discovery_->setFollowers(kBot, people(25));
  BotFollowersPage* panel = openPanel<BotFollowersPage>();
  panel->reachEnd();
  ASSERT_TRUE(settled(*panel));
  ASSERT_EQ(panel->rowCount(), 25);

  chooseRemoval(*panel, 0, "关闭");
  // Gives a request sent by mistake 200 ms to turn up before its absence is checked.
  testsupport::runLoopUntil([] { return false; }, 200ms);
  EXPECT_TRUE(service_->requestsTo(standin::kRemoveFollowerEndpoint).empty());

  // Counted just before the removal, so that loads made while opening the panel don't pass for the
  // reload.
  const std::size_t infoLoads = service_->requestsTo(standin::kBotInfoPath).size();
  chooseRemoval(*panel, 0, "确认");
  ASSERT_TRUE(waitFor([this] { return toasted("移除成功"); }));
  EXPECT_EQ(jsonBodies(standin::kRemoveFollowerEndpoint).back(),
            (nlohmann::json{{"botId", kBot}, {"userId", "u1"}}));
  ASSERT_TRUE(settled(*panel));
  // 24 followers remain, yet 20 rows show: the reload drops the 25 loaded rows and starts again at
  // page 1, where u2 now comes first.
  EXPECT_EQ(panel->rowCount(), 20) << "page 1 replaces the list";
  EXPECT_EQ(names(*panel)[0], "用户2");
  EXPECT_EQ(panel->currentPage(), 1);
  EXPECT_TRUE(waitFor([&] { return service_->requestsTo(standin::kBotInfoPath).size() > infoLoads; }));

  // A refused removal toasts the message and leaves the rows as they were.
  discovery_->refuse(standin::kRemoveFollowerEndpoint, 0, "不能移除");
  chooseRemoval(*panel, 0, "确认");
  ASSERT_TRUE(waitFor([this] { return toasted("不能移除"); }));
  EXPECT_EQ(panel->rowCount(), 20);
}

TEST_F(BotSidePanelsTest, GroupsMenuOnlyForTheCreatorAndRemovalKeepsTheInformation) {
  std::vector<BotSideRecord> groups = {{"g1", "产品群", "", 0}, {"g2", "技术群", "", 0}, {"g3", "读书会", "", 0}};
  discovery_->setGroups(kBot, groups);
  BotGroupsPage* panel = openPanel<BotGroupsPage>();
  ASSERT_EQ(panel->rowCount(), 3);
  // Three groups are less than a full page, so no further page is expected.
  EXPECT_FALSE(panel->hasMore());
  EXPECT_EQ(titles(panel->rowRegion(0)->itemsOnOpen()), std::vector<std::string>{"退出群聊"});

  const std::size_t infoLoads = service_->requestsTo(standin::kBotInfoPath).size();
  chooseRemoval(*panel, 1, "确认");
  ASSERT_TRUE(waitFor([this] { return toasted("移除成功"); }));
  EXPECT_EQ(jsonBodies(standin::kRemoveGroupEndpoint).back(),
            (nlohmann::json{{"botId", kBot}, {"groupId", "g2"}}));
  ASSERT_TRUE(waitFor([&] { return panel->rowCount() == 2; }));
  // The bot's information must not be asked again here, unlike after removing a follower; the wait
  // gives such a request time to be counted.
  testsupport::runLoopUntil([] { return false; }, 200ms);
  EXPECT_EQ(service_->requestsTo(standin::kBotInfoPath).size(), infoLoads);

  // Another user's bot: no item, so a right click opens nothing.
  setCreator("someone-else");
  // The panel is the one opened while the user was the creator, so its menu has to be worked out
  // when it opens and not when the row is built.
  EXPECT_TRUE(panel->rowRegion(0)->itemsOnOpen().empty());
}

TEST_F(BotSidePanelsTest, Snapshots) {
  contacts_->setAddressBook(standin::addressBookOf({{"u2", "用户2"}}, {}, {}));
  discovery_->setFollowers(kBot, people(12));
  discovery_->setGroups(kBot, {{"g1", "产品讨论组", "", 0}, {"g2", "前端技术交流", "", 0}});
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    BotFollowersPage* followers = openPanel<BotFollowersPage>();
    // show() makes the page fill the window; taking that back leaves the panel at its own width,
    // which is checked below.
    followers->set_hexpand(false);
    followers->set_halign(Gtk::ALIGN_START);
    testsupport::runLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(followers->get_allocated_width(), bots::kBotSidePanelWidth);
    snap(*followers, "followers" + suffix);
    // Deletes the followers panel, so its picture has to be taken before this.
    BotGroupsPage* groups = openPanel<BotGroupsPage>();
    groups->set_hexpand(false);
    groups->set_halign(Gtk::ALIGN_START);
    testsupport::runLoopUntil([] { return false; }, 300ms);
    snap(*groups, "groups" + suffix);
  }
}

TEST_F(BotSidePanelsTest, TheInformationPageRegistryBuildsBothPanels) {
  // The registry is shared beyond this test, which is why both keys are taken out again at the
  // end.
  bots::installBotSidePanels();
  discovery_->setFollowers(kBot, people(3));
  for (const char* key : {chat::kPanelBotFollowers, chat::kPanelBotJoinGroup}) {
    const auto* build = chat::chatInfoSideView(key, proto::CT_BOT);
    ASSERT_NE(build, nullptr) << key;
    Gtk::Widget* view = (*build)(*container_, {botChat(), kBot});
    // The cast is checked first because show() takes the widget over and dereferences it.
    ASSERT_NE(dynamic_cast<BotSideList*>(view), nullptr) << key;
    show(view);
  }
  chat::unregisterChatInfoSideView(chat::kPanelBotFollowers);
  chat::unregisterChatInfoSideView(chat::kPanelBotJoinGroup);
}

// The creator's bot chat information: "使用者列表" and "群列表" put the real panels beside
// it, the drawer grows to 604, and a second tap takes the panel away.
TEST_F(BotSidePanelsTest, TheBotChatInformationShowsThePanelsBesideIt) {
  bots::installBotSidePanels();
  discovery_->setFollowers(kBot, people(12));
  discovery_->setGroups(kBot, {{"g1", "产品讨论组", "", 0}, {"g2", "前端技术交流", "", 0}});
  // The information page is built from the container alone, so the chat it shows must be set as
  // the current one first.
  container_->get(conversations::currentChatProvider)->setState(botChat());
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    auto* info = show(Gtk::make_managed<chat::ChatInfoPage>(*container_));
    info->set_hexpand(false);
    info->set_halign(Gtk::ALIGN_START);
    ASSERT_TRUE(waitFor([&] { return uitest::findLabel(*info->mainPanel(), "使用者列表"); }));
    EXPECT_EQ(info->drawerWidth(), 304);
    // Climbs from the label to the nearest tap area around it and activates that, as a tap on the
    // row would. Running out of parents fails the test.
    auto tapRow = [&](const std::string& title) {
      Gtk::Widget* label = uitest::findLabel(*info->mainPanel(), title);
      ASSERT_NE(label, nullptr) << title;
      for (Gtk::Widget* w = label; w; w = w->get_parent()) {
        if (auto* tap = dynamic_cast<ui::TapArea*>(w)) {
          tap->activate();
          uitest::settle();
          return;
        }
      }
      FAIL() << title;
    };
    // Searches afresh at each call, since a tap replaces or removes the panel and a kept pointer
    // would go stale. Null means that no panel is beside the page.
    auto shown = [&]() -> BotSideList* {
      return dynamic_cast<BotSideList*>(uitest::findWidget(
          *info, [](Gtk::Widget& w) { return dynamic_cast<BotSideList*>(&w) != nullptr; }));
    };
    tapRow("使用者列表");
    // The cast tells which of the two panels is there and, being null when there is none, keeps
    // rowCount() from being called on nothing.
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<BotFollowersPage*>(shown()) && shown()->rowCount() == 12; }));
    EXPECT_EQ(info->drawerWidth(), 604);
    testsupport::runLoopUntil([] { return false; }, 300ms);
    snap(*info, "info_followers" + suffix);
    // Tapping the other row swaps the panels, while tapping the row of the panel already shown
    // closes it and brings the width from 604 back to 304.
    tapRow("群列表");
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<BotGroupsPage*>(shown()) && shown()->rowCount() == 2; }));
    testsupport::runLoopUntil([] { return false; }, 300ms);
    snap(*info, "info_groups" + suffix);
    tapRow("群列表");
    ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }));
    EXPECT_EQ(info->drawerWidth(), 304);
  }
  chat::unregisterChatInfoSideView(chat::kPanelBotFollowers);
  chat::unregisterChatInfoSideView(chat::kPanelBotJoinGroup);
}

}  // namespace
