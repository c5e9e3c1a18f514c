// The me tab's dashboard against the stand-in: what it shows of the user, the medals and the
// recommended bots, where each entry leads, "点击使用" and the sign-out.
#include <gtest/gtest.h>

#include "app/home/home_registry.h"
#include "app/home/placeholders.h"
#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/me/dashboard/dashboard_install.h"
#include "features/me/dashboard/dashboard_page.h"
#include "features/me/views/about_dialog.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/membership_page.h"
#include "features/me/views/my_coins_page.h"
#include "tests/features/me/dashboard/dashboard_env.h"
#include "ui/avatar/vip_badge.h"
#include "ui/common/tap_area.h"
#include "ui/controls/menu_entry.h"
#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr char kMedalPath[] = "v1/user/medal";
constexpr char kUserInfoPath[] = "v1/user/info";
// Sent once a bot's chat is opened from its row, so the tests take it as the sign that "点击使用" went
// through.
constexpr char kSortPath[] = "v1/conversation/sort-change";
constexpr char kLogoutPath[] = "v1/user/logout";

// Builds one botList entry in the shape the recommendation endpoint answers with. The introduction
// is derived from the name, so bot("b2", "翻译官", "") carries "翻译官的介绍", the text a test later looks
// up as a label. The introductions argument is the comma-joined string the chips are cut from; an
// empty one gives a row without chips.
nlohmann::json bot(const std::string& id, const std::string& name,
                   const std::string& introductions) {
  return {{"chatId", id},
          {"avatarUrl", ""},
          {"nickname", name},
          {"introduction", name + "的介绍"},
          {"introductions", introductions}};
}

// Holds at most one dashboard page at a time. dash_ is an owning raw pointer: the page is taken
// out of page_ before it is deleted, both here and when show() replaces it.
class DashboardTest : public dashtest::DashboardEnv {
 protected:
  // The page goes before the base TearDown, which clears the platform messenger and puts the old
  // settings back. When a test never called show(), dash_ is null and the delete does nothing.
  void TearDown() override {
    if (page_ && dash_) page_->remove(*dash_);
    delete dash_;
    dash_ = nullptr;
    DashboardEnv::TearDown();
  }

  // A new page, as the home frame makes one each time the tab is shown, once its two loads
  // and its refresh of the user's record were answered.
  me::DashboardPage& show(std::size_t bots = 0) {
    // A test may call show() several times. The earlier page is destroyed here, so a reference
    // returned by a previous call must not be used afterwards.
    if (dash_) {
      page_->remove(*dash_);
      delete dash_;
    }
    // Counted before the page is built, so that the wait below sees this page's own requests and
    // not those of an earlier show() in the same test.
    const auto recommend = requests(standin::kBotRecommendEndpoint);
    const auto medals = requests(kMedalPath);
    dash_ = new me::DashboardPage(*container_);
    page_->pack_start(*dash_, Gtk::PACK_EXPAND_WIDGET);
    dash_->show();
    // The recommendations must be asked for exactly once per page, while the medals may be asked
    // for more than once. The balance label also has to exist before a test can read it.
    EXPECT_TRUE(waitFor([&] {
      return requests(standin::kBotRecommendEndpoint) == recommend + 1 &&
             requests(kMedalPath) > medals && dash_->balanceLabel();
    }));
    // The answers land on the next turns.
    if (bots > 0) EXPECT_TRUE(waitFor([&] { return dash_->botRows().size() == bots; }));
    // The predicate never holds, so this runs the loop for the whole 300 ms. The request counts
    // above tell that the service was asked, not that the page has handled the answers.
    testsupport::runLoopUntil([] { return false; }, 300ms);
    uitest::settle();
    return *dash_;
  }

  // Reads the chip texts of one bot row from the labels inside its scrolled strip, in the order
  // the widget walk meets them. A row without a strip gives an empty list.
  Texts chipsOf(const me::DashboardPage::BotRow& row) {
    Texts chips;
    Gtk::Widget* strip = uitest::findWidget(*row.row, [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr;
    });
    if (!strip) return chips;
    // The predicate collects as a side effect and returns false throughout, so the search does not
    // stop at the first label.
    uitest::findWidget(*strip, [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) chips.push_back(label->get_text());
      return false;
    });
    return chips;
  }

  me::DashboardPage* dash_ = nullptr;
};

// Five medals must come out as the first three, in their order. A whole amount keeps one decimal:
// 0.0 shows as "0.0" and 35.0 as "35.0", not "35".
TEST_F(DashboardTest, TheBannerShowsTheFirstThreeMedalsAndTheBalanceAlwaysHasAFraction) {
  const struct {
    Texts medals;
    double balance;
    Texts chips;
    const char* shown;
  } cases[] = {
      {{"内测用户", "早期会员", "活跃达人", "创作者", "夜猫子"},
       0.0,
       {"内测用户", "早期会员", "活跃达人"},
       "0.0"},
      {{}, 35.0, {}, "35.0"},
  };
  // The user is changed before show(), so the new page is the one that has to pick the values up.
  // The second case also proves that a user without medals gets no chips after one who had some.
  for (const auto& c : cases) {
    setUser([&](standin::AccountUser& u) {
      u.medals = c.medals;
      u.goldCoinAmount = c.balance;
    });
    auto& page = show();
    EXPECT_EQ(page.medalChips(), c.chips);
    ASSERT_NE(page.balanceLabel(), nullptr);
    EXPECT_EQ(page.balanceLabel()->get_text(), c.shown);
    ASSERT_NE(page.nicknameLabel(), nullptr);
    EXPECT_EQ(page.nicknameLabel()->get_text(), "小明");
  }
}

// The value 2 is the telling case: a check for "not zero" would show the member's badge for it,
// while the page must compare with 1.
TEST_F(DashboardTest, TheBadgeIsTheMembersExactlyForIsVipOne) {
  for (const auto& c : std::vector<std::pair<int, const char*>>{
           {1, ui::kVipOnAsset}, {0, ui::kVipOffAsset}, {2, ui::kVipOffAsset}}) {
    const int isVip = c.first;
    const std::string asset = c.second;
    setUser([&](standin::AccountUser& u) { u.isVip = isVip; });
    auto& page = show();
    auto* badge = dynamic_cast<ui::VipBadge*>(page.vipBadge());
    ASSERT_NE(badge, nullptr) << isVip;
    EXPECT_EQ(badge->asset(), asset) << isVip;
    // Member or not, it leads to the membership page.
    badge->activate();
    uitest::settle();
    EXPECT_NE(topAs<me::MembershipPage>(), nullptr) << isVip;
    // Closed before the next turn, or the membership page opened here would satisfy the next
    // turn's check even if its badge did nothing.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
}

// The first bot has five instructions, of which three become chips with a leading slash; the
// second has none and still shows its introduction.
TEST_F(DashboardTest, TheRecommendedBotsShowThreeInstructionChipsAndAnEmptyListOnlyTheHeading) {
  bots_->setRecommended({bot("b1", "天气助手", "天气,预报,空气,穿衣,出行"), bot("b2", "翻译官", "")});
  auto& page = show(2);
  ASSERT_EQ(page.botRows().size(), 2u);
  EXPECT_EQ(chipsOf(page.botRows()[0]), (Texts{"/天气", "/预报", "/空气"}));
  EXPECT_TRUE(chipsOf(page.botRows()[1]).empty());
  EXPECT_NE(uitest::findLabel(*page.botRows()[1].row, "翻译官的介绍"), nullptr);

  // An empty list and a refused request must look the same: no rows, but the heading stays. The
  // refusal uses code 0, which is not the code 1 of a good answer. show() is called without a row
  // count here, so its fixed 300 ms is the time in which a wrong row could appear.
  for (bool refused : {false, true}) {
    bots_->setRecommended(nlohmann::json::array());
    if (refused) bots_->refuse(standin::kBotRecommendEndpoint, 0, "稍后再试");
    auto& again = show();
    EXPECT_TRUE(again.botRows().empty()) << refused;
    EXPECT_NE(uitest::findLabel(again.botsCard(), "推荐机器人"), nullptr);
  }
}

// Goes through the home registry and not through show(), so it covers the page the installed
// builder makes for the tab.
TEST_F(DashboardTest, ShowingTheTabAgainAsksForEverythingAgain) {
  me::installDashboard();
  // The user's record may have been asked for before the first page exists, so its requests are
  // counted from here; the other two counts start at zero.
  const auto info = requests(kUserInfoPath);
  for (int shown = 1; shown <= 2; ++shown) {
    // The tab owns its widget, which is destroyed at the end of the turn. That is why it is
    // removed from page_ below, and why the second turn works with a wholly new page.
    app::HomePage tab = app::buildTabPage(app::TabPage::dashboard, *container_);
    ASSERT_NE(dynamic_cast<me::DashboardPage*>(tab.widget.get()), nullptr);
    page_->pack_start(*tab.widget, Gtk::PACK_EXPAND_WIDGET);
    tab.widget->show();
    EXPECT_TRUE(waitFor([&] {
      return requests(standin::kBotRecommendEndpoint) == static_cast<std::size_t>(shown) &&
             requests(kMedalPath) >= static_cast<std::size_t>(shown) &&
             requests(kUserInfoPath) >= info + shown;
    })) << shown;
    page_->remove(*tab.widget);
  }
  // The registry outlives the test, so the installed builder is taken out again.
  app::detail::clearHomeRegistry();
}

// Covers the five answers a friend application can get. A plain success and the refusal code -9
// ("已添加") both open the chat. Another refusal shows the service's own message, and an HTTP failure
// or a body that is not JSON shows kAddBotFailed.
TEST_F(DashboardTest, UsingABotOpensItsChatOnlyWhenTheApplicationWent) {
  bots_->setRecommended(nlohmann::json::array({bot("b1", "天气助手", "天气")}));
  auto& page = show(1);
  ASSERT_EQ(page.botRows().size(), 1u);
  const struct {
    const char* name;
    std::function<void()> script;
    bool opens;
    const char* toast;
  } cases[] = {
      {"added", [&] { bots_->clearFailures(); }, true, nullptr},
      {"added before", [&] { bots_->refuse(standin::kFriendApplyEndpoint, -9, "已添加"); }, true,
       nullptr},
      {"refused", [&] { bots_->refuse(standin::kFriendApplyEndpoint, 0, "该机器人暂停添加"); },
       false, "该机器人暂停添加"},
      {"failed", [&] { bots_->failHttp(standin::kFriendApplyEndpoint); }, false,
       me::kAddBotFailed},
      {"not JSON",
       [&] {
         // This replaces the endpoint's handler and nothing in the loop puts it back, so the case
         // stands last.
         service_->on("POST", standin::kFriendApplyEndpoint, [](const standin::RecordedRequest&) {
           return standin::Reply{.contentType = "text/html", .body = "<html>busy</html>"};
         });
       },
       false, me::kAddBotFailed},
  };
  for (const auto& c : cases) {
    c.script();
    // Each case starts on the dashboard tab without toasts. An earlier success leaves the home tab
    // selected, and an old toast would end the wait of a failing case at once.
    container_->get(app::selectTabProvider)->set(app::SelectTab::dashboard);
    overlay_->closeAll();
    const auto applied = requests(standin::kFriendApplyEndpoint);
    const auto sorted = requests(kSortPath);
    page.botRows()[0].use->clicked();
    // The two outcomes end differently: a success is over when the sort change was sent, a failure
    // when a toast shows. Waiting for the wrong one would run into the time limit.
    ASSERT_TRUE(waitFor([&] {
      return c.opens ? requests(kSortPath) == sorted + 1 : !overlay_->toastTexts().empty();
    })) << c.name;
    // The application goes out once per click whatever the answer is; chatType 3 is the type sent
    // for a bot, and the remark is sent even though it is empty.
    const auto sent = service_->requestsTo(standin::kFriendApplyEndpoint);
    ASSERT_EQ(sent.size(), applied + 1) << c.name;
    EXPECT_EQ(nlohmann::json::parse(sent.back().body),
              (nlohmann::json{{"chatId", "b1"}, {"chatType", 3}, {"remark", ""}}))
        << c.name;
    if (c.opens) {
      EXPECT_EQ(nlohmann::json::parse(service_->requestsTo(kSortPath).back().body)["userId"], "b1");
      EXPECT_EQ(container_->get(app::selectTabProvider)->get(), app::SelectTab::home);
    } else {
      // A failed application must leave no trace but its toast: no sort change and no switch to
      // the home tab.
      EXPECT_EQ(overlay_->toastTexts(), Texts{c.toast}) << c.name;
      EXPECT_EQ(requests(kSortPath), sorted) << c.name;
      EXPECT_EQ(container_->get(app::selectTabProvider)->get(), app::SelectTab::dashboard);
    }
  }
}

// The first part covers the entries that run through the home registry, the second those that open
// a page or dialog of their own.
TEST_F(DashboardTest, EveryEntryOpensItsPage) {
  Texts ran;
  // Emptied first so that the recorders below are the only entries. They carry just a key, while
  // the page is searched by its Chinese titles, so this also checks which title belongs to which
  // key.
  app::detail::clearHomeRegistry();
  for (const char* key : {"addById", "createGroup", "createBot", "botConsole", "settings"}) {
    app::registerDashboardEntry(
        {key, 0, "", key, [&ran, key](core::Container&, Gtk::Window* parent) {
           // The key is recorded only when a parent window was handed over; an entry run without
           // one counts as not run.
           if (parent) ran.push_back(key);
         }});
  }
  auto& page = show();
  for (const auto& [title, key] : std::vector<std::pair<std::string, std::string>>{
           {"添加好友/群/机器人", "addById"},
           {"创建群聊", "createGroup"},
           {"创建机器人", "createBot"},
           {"机器人控制台", "botConsole"},
           {"设置", "settings"}}) {
    ASSERT_NE(page.menuEntry(title), nullptr) << title;
    page.menuEntry(title)->activate();
    ASSERT_FALSE(ran.empty()) << title;
    // Comparing the last key catches an entry that did nothing, since the key of the entry before
    // it would still be at the back.
    EXPECT_EQ(ran.back(), key);
  }
  // The page is already built and stays in use below, where the remaining entries are expected to
  // work with the registry empty.
  app::detail::clearHomeRegistry();

  const struct {
    const char* name;
    std::function<void()> tap;
    std::function<bool()> opened;
  } cases[] = {
      {"balance", [&] { page.balancePill()->activate(); },
       [&] { return topAs<me::CoinRecordsPage>() != nullptr; }},
      {"任务中心", [&] { page.featureCard(0).activate(); },
       [&] { return topAs<me::MyCoinsPage>() != nullptr; }},
      {"金币商城", [&] { page.featureCard(1).activate(); },
       [&] { return topAs<me::CoinMallPage>() != nullptr; }},
      {"会员中心", [&] { page.featureCard(2).activate(); },
       [&] { return topAs<me::MembershipPage>() != nullptr; }},
      {"关于我们", [&] { page.menuEntry("关于我们")->activate(); },
       [&] { return topAs<me::AboutDialog>() != nullptr; }},
      {"修改昵称", [&] { page.menuEntry("修改昵称")->activate(); },
       [&] { return topAs<account::NicknameEditDialog>() != nullptr; }},
  };
  for (const auto& c : cases) {
    c.tap();
    uitest::settle();
    EXPECT_TRUE(c.opened()) << c.name;
    // Everything opened is closed again, so that each case finds its own page on top.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
}

TEST_F(DashboardTest, TheWebPagesOpenTheirExactAddressesOnlyWhenTheyCanBeLaunched) {
  auto& page = show();
  page.menuEntry("开发文档")->activate();
  page.allGroupsButton().clicked();
  ASSERT_TRUE(waitFor([&] { return launched_.size() == 2; }));
  EXPECT_EQ(launched_, (Texts{std::string("https://") + dashtest::kWebHost + "/document/1-3",
                              std::string("https://") + dashtest::kWebHost + "/recommend/group"}));
  canLaunch_ = false;
  page.menuEntry("开发文档")->activate();
  page.allGroupsButton().clicked();
  // There is no event to wait for when nothing should happen, so the loop runs 150 ms to give an
  // unwanted launch time to arrive.
  testsupport::runLoopUntil([] { return false; }, 150ms);
  EXPECT_EQ(launched_.size(), 2u);
}

// Goes wide and back again, because growing alone would not show whether the cards also give width
// back. At 1040 the main column is 779 wide and a card (779 - 62) / 3 = 239; at 1600 it is 1339
// wide and a card 425.
TEST_F(DashboardTest, TheFeatureCardsFollowTheWindowWidth) {
  auto& page = show();
  for (int width : {1040, 1600, 1040}) {
    window_->window().resize(width, 720);
    // A resize takes effect on later turns of the loop, and the card width follows the page's
    // allocation, so both have to be reached before the cards are measured.
    ASSERT_TRUE(waitFor([&] {
      return page.get_allocated_width() == width &&
             page.featureCardWidth() == me::dashboardFeatureCardWidth(width - 261);
    })) << width << " " << page.get_allocated_width();
    // Beside the side column (260) and its line (1); the inner margins and gaps shared out.
    EXPECT_EQ(page.featureCard(0).get_allocated_width(), (width - 261 - 62) / 3) << width;
  }
}

// The service cannot be reached at all here, and the session must still end: one logout event, an
// empty token in memory and no stored one.
TEST_F(DashboardTest, SigningOutEndsTheSessionEvenWithTheServiceDown) {
  auto prefs = openDefaultPreferences();
  core::saveSessionToken(core::sessionToken);
  // Saving finishes later than the call. Without this wait the check at the end could pass because
  // the token had never been stored.
  ASSERT_TRUE(waitFor([&] { return prefs->getString("secureToken").has_value(); }));
  auto& page = show();
  int logouts = 0;
  auto sub = core::eventBus().on<core::AppEvent>([&](const core::AppEvent& e) {
    if (e.type == core::AppEvent::kLogout) ++logouts;
  });
  // Nothing answers on this port any more.
  core::Settings s = core::settings();
  s.chatApiBase = "http://127.0.0.1:9/";
  core::setSettings(s);
  // The client has to take up the new base; changing the settings alone does not tell it.
  core::ApiClient::instance().reloadBases();
  page.signOutButton().clicked();
  ASSERT_TRUE(waitFor([&] { return logouts == 1; }));
  EXPECT_TRUE(core::sessionToken.empty());
  EXPECT_FALSE(prefs->getString("secureToken").has_value());
  EXPECT_FALSE(me::dashboardSigningOut());
}

// The counterpart of the unreachable service: here the service does answer, with status 500, and
// the session is kept.
TEST_F(DashboardTest, AFailedSignOutKeepsTheSessionAndSaysSo) {
  auto& page = show();
  const std::string token = core::sessionToken;
  service_->on("POST", kLogoutPath, [](const standin::RecordedRequest&) {
    // The delay holds the first request open while the second click arrives; an instant answer
    // would let that click start a sign-out of its own.
    return standin::Reply{.status = 500, .body = "", .delay = 200ms};
  });
  // A second click while the first runs sends nothing.
  page.signOutButton().clicked();
  page.signOutButton().clicked();
  ASSERT_TRUE(waitFor([&] { return toasted(me::kSignOutFailed); }));
  EXPECT_EQ(requests(kLogoutPath), 1u);
  EXPECT_EQ(core::sessionToken, token);
  EXPECT_FALSE(me::dashboardSigningOut());
  // It can be tried again.
  page.signOutButton().clicked();
  // The handler still answers 500, so this attempt fails as well. What counts is that a second
  // request was sent and that the signing-out flag was cleared again.
  ASSERT_TRUE(waitFor([&] { return requests(kLogoutPath) == 2u && !me::dashboardSigningOut(); }));
}

// Draws the page twice, as a member in light and as a plain user in dark, with three bots, one of
// them without chips, and four medals of which three can show.
TEST_F(DashboardTest, Snapshots) {
  bots_->setRecommended({bot("b1", "天气助手", "天气,预报,空气,穿衣,出行"),
                         bot("b2", "翻译官", "中译英,英译中"), bot("b3", "日程提醒", "")});
  for (const auto& c : std::vector<std::tuple<int, bool, const char*>>{
           {1, false, "dashboard_member_light"}, {0, true, "dashboard_plain_dark"}}) {
    const int vip = std::get<0>(c);
    const bool dark = std::get<1>(c);
    const char* name = std::get<2>(c);
    setUser([&](standin::AccountUser& u) {
      u.isVip = vip;
      u.goldCoinAmount = 128.5;
      u.medals = {"内测用户", "早期会员", "活跃达人", "创作者"};
    });
    // The palette and its style sheet are set before show(), so the page is built with the colours
    // it is drawn in.
    ui::applyPalette(dark ? ui::ChatThemeMode::dark : ui::ChatThemeMode::light);
    ui::refreshThemeCss();
    show(3);
    snap(name, ui::palette().background);
  }
  // The palette is shared by the whole process; later tests expect the light one.
  ui::applyPalette(ui::ChatThemeMode::light);
  ui::refreshThemeCss();
}

}  // namespace
