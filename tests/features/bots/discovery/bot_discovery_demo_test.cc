// The bot pages against the demo service `make run` starts: the tab's lists, a detail page
// of a bot without an id, and the assistant bot's users and groups paged and searched.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/bots/panels/bot_followers_page.h"
#include "features/bots/panels/bot_groups_page.h"
#include "features/bots/views/bot_detail_page.h"
#include "features/bots/views/bot_discovery_carousel.h"
#include "features/bots/views/bot_discovery_page.h"
#include "tests/features/bots/discovery/discovery_env.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_contacts.h"

namespace {

// Runs the bot pages against the shared demo data instead of answers made for a single test, so
// the numbers below are those of that data and have to follow when it changes.
class BotDiscoveryDemoTest : public botstest::DiscoveryEnv {
 protected:
  void SetUp() override {
    DiscoveryEnv::SetUp();
    // A skip in the base class returns from the base SetUp alone, so this one has to stop by
    // itself before it uses the service.
    if (IsSkipped()) return;
    standin::installDemoData(*service_);
  }
  // The followers and groups pages take a conversation row; the chat's id and type are all that is
  // filled in here.
  conversations::ConversationRow assistantChat() {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "300007";
    row->chatType = proto::CT_BOT;
    return row;
  }
};

TEST_F(BotDiscoveryDemoTest, TheTabDetailAndPanelsServeTheDemo) {
  auto* tab = show(Gtk::make_managed<bots::BotDiscoveryPage>(*container_));
  ASSERT_TRUE(waitFor([&] {
    return tab->newBotCards().size() == 9 && tab->recommendedCards().size() == standin::demoBots().size() &&
           tab->carousel() != nullptr;
  })) << tab->newBotCards().size() << " " << tab->recommendedCards().size() << " "
      << (tab->carousel() != nullptr);
  // Nine bots in rows of four need three rows, the last one holding a single bot.
  EXPECT_EQ(tab->newBotRows(), 3);
  EXPECT_EQ(tab->carousel()->count(), 4);

  // This demo bot's record has no id, so its header is left out while the groups still show.
  container_->get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"botId", "380009"}});
  auto* detail = show(Gtk::make_managed<bots::BotDetailPage>(*container_));
  ASSERT_TRUE(waitFor([&] { return detail->loaded(); }));
  EXPECT_EQ(detail->card("bot-detail-header"), nullptr);
  EXPECT_NE(detail->card("bot-detail-groups"), nullptr);

  auto* users = show(Gtk::make_managed<bots::BotFollowersPage>(*container_, assistantChat()));
  // Users come in pages of 20, and the list grows 20, 40, 45 with the last page giving 5. The test
  // waits until no request is running before it reaches for the end again, so that each call asks
  // for a new page.
  ASSERT_TRUE(waitFor([&] { return users->rowCount() == 20 && !users->requestInFlight(); }));
  users->reachEnd();
  ASSERT_TRUE(waitFor([&] { return users->rowCount() == 40 && !users->requestInFlight(); }));
  users->reachEnd();
  ASSERT_TRUE(waitFor([&] { return users->rowCount() == 45; }));
  EXPECT_EQ(users->entries()[0].id, standin::kDemoUserId) << "the creator follows its bot";
  users->searchField().set_text("秦");
  // The row count falls from 45 to 4, so the search replaces the loaded rows and does not add to
  // them.
  ASSERT_TRUE(waitFor([&] { return users->rowCount() == 4 && !users->requestInFlight(); }))
      << users->rowCount();
  for (const auto& e : users->entries()) EXPECT_NE(e.name.find("秦"), std::string::npos);

  auto* groups = show(Gtk::make_managed<bots::BotGroupsPage>(*container_, assistantChat()));
  ASSERT_TRUE(waitFor([&] { return groups->rowCount() == 20 && !groups->requestInFlight(); }));
  groups->searchField().set_text("摄影");
  ASSERT_TRUE(waitFor([&] { return !groups->requestInFlight() && groups->rowCount() > 0; }));
  for (const auto& e : groups->entries()) EXPECT_NE(e.name.find("摄影"), std::string::npos);
}

// The demo's pictures (avatars, banner photos) load with the tab and the detail page.
TEST_F(BotDiscoveryDemoTest, DemoSnapshots) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    // Takes down the page of the previous theme, so that the next one is built entirely under the
    // new palette.
    clearPage();
    auto* tab = show(Gtk::make_managed<bots::BotDiscoveryPage>(*container_));
    ASSERT_TRUE(waitFor([&] { return tab->newBotCards().size() == 9 && tab->carousel(); }));
    // The lists being there does not mean that the pictures are, so the loop runs another 1.5
    // seconds before the picture is taken.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
    snap(*tab, "demo_discovery" + suffix);
    container_->get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"botId", "380001"}});
    auto* detail = show(Gtk::make_managed<bots::BotDetailPage>(*container_));
    ASSERT_TRUE(waitFor([&] { return detail->loaded(); }));
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
    snap(*detail, "demo_detail" + suffix);
  }
}

}  // namespace
