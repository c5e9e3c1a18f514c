// The bot console: its three bodies, the card layout of its rows, the refresh, and the row
// and create buttons giving way to the next dialog instead of stacking.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/bots/api.h"
#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/bots/views/my_bots_list.h"
#include "features/bots/views/my_bots_page.h"
#include "tests/features/bots/bots_test_env.h"

namespace {

using namespace std::chrono_literals;
using bots::MyBotsPage;
using botstest::botRecord;

class MyBotsPageTest : public botstest::BotsEnv {
 protected:
  // Returns without waiting for the answer, so the console may still be loading; callers go on
  // with loaded(). The result is null if no console is open.
  MyBotsPage* openConsole() {
    bots::openMyBotsPage(*page_, *container_);
    uitest::settle();
    return openDialog<MyBotsPage>();
  }
  // Only says that loading has ended, not that it succeeded: a refused request ends it as well.
  // Rows may follow later, so tests wait for rowCount() separately.
  bool loaded(MyBotsPage* console) {
    return waitFor([console] { return !console->loading(); });
  }
};

TEST_F(MyBotsPageTest, LoadingThenEmptyThenList) {
  // Long enough that the page is seen loading however slow the machine is.
  bots_->setDelay(standin::kMyBotsEndpoint, 2s);
  MyBotsPage* console = openConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->body(), MyBotsPage::Body::loading);
  ASSERT_TRUE(loaded(console));
  EXPECT_EQ(console->body(), MyBotsPage::Body::empty);
  EXPECT_NE(uitest::findLabel(*console, "暂无机器人"), nullptr);
  EXPECT_NE(uitest::findLabel(*console, "点击上方「创建机器人」按钮创建"), nullptr);
  EXPECT_FALSE(console->list().get_mapped()) << "no pull-to-refresh area without bots";
  ASSERT_EQ(service_->requestsTo(standin::kMyBotsEndpoint).size(), 1u);
  EXPECT_TRUE(service_->requestsTo(standin::kMyBotsEndpoint)[0].body.empty()) << "no body";

  // A refusal keeps what was shown; a later success fills the list.
  bots_->setBots({botRecord("b1", "甲", "t1")});
  bots_->failWithCode(standin::kMyBotsEndpoint, -1);
  // Drops the two-second delay, which was only needed to catch the loading body.
  bots_->setDelay(standin::kMyBotsEndpoint, 0ms);
  console->loadMyBots().detach();
  ASSERT_TRUE(loaded(console));
  EXPECT_EQ(console->body(), MyBotsPage::Body::empty);
  bots_->clearFailures();
  console->loadMyBots().detach();
  ASSERT_TRUE(loaded(console));
  EXPECT_EQ(console->body(), MyBotsPage::Body::list);
  EXPECT_TRUE(waitFor([console] { return console->list().rowCount() == 1; }));
}

TEST_F(MyBotsPageTest, RowsShowAvatarNameAndOnlyAnIntroductionThereIs) {
  // The introduction is present but an empty string, which must count as having none.
  nlohmann::json plain = {{"botId", "b2"}, {"nickname", "无简介"}, {"introduction", ""}};
  bots_->setBots({botRecord("b1", "天气助手", "t1"), plain});
  MyBotsPage* console = openConsole();
  ASSERT_TRUE(loaded(console));
  ASSERT_TRUE(waitFor([console] { return console->list().rowCount() == 2; }));
  Gtk::Widget* first = console->list().rowCard(0);
  Gtk::Widget* second = console->list().rowCard(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(uitest::findLabel(*first, "天气助手"), nullptr);
  EXPECT_NE(uitest::findLabel(*first, "天气助手的简介"), nullptr);
  EXPECT_NE(uitest::findByClass(*first, "bot-row"), nullptr);
  EXPECT_NE(uitest::findByClass(*second, "bot-row-name"), nullptr);
  // The intro widget must be left out entirely, not added with empty text, which would still take
  // up room in the card.
  EXPECT_EQ(uitest::findByClass(*second, "bot-row-intro"), nullptr);
  // Cards lie one below the other, the whole width of the list.
  const auto a = first->get_allocation();
  const auto b = second->get_allocation();
  // The second card may touch the first but not overlap it: with the first at y 0 and 60 high, the
  // second has to start at 60 or lower.
  EXPECT_GT(b.get_y(), a.get_y() + a.get_height() - 1);
  EXPECT_EQ(a.get_width(), b.get_width());
  EXPECT_GT(a.get_width(), 400);
}

// Unlike the opening load, this one starts with rows on show, and the loading body must still
// replace them until the answer arrives.
TEST_F(MyBotsPageTest, APullShowsTheIndicatorUntilTheAnswer) {
  bots_->setBots({botRecord("b1", "甲", "t1")});
  MyBotsPage* console = openConsole();
  ASSERT_TRUE(loaded(console));
  ASSERT_TRUE(waitFor([console] { return console->list().rowCount() == 1; }));

  // A second bot makes the refreshed list differ from the first, so two rows prove that the new
  // answer was used.
  bots_->setBots({botRecord("b1", "甲", "t1"), botRecord("b2", "乙", "t2")});
  // Holds the answer back long enough for the loading body to be checked after the loop has
  // settled.
  bots_->setDelay(standin::kMyBotsEndpoint, 300ms);
  console->list().loadPage(false).detach();  // what the pull-down starts
  uitest::settle();
  EXPECT_EQ(console->body(), MyBotsPage::Body::loading);
  EXPECT_FALSE(console->list().get_mapped()) << "the indicator takes the list's place";
  ASSERT_TRUE(loaded(console));
  EXPECT_EQ(console->body(), MyBotsPage::Body::list);
  EXPECT_TRUE(waitFor([console] { return console->list().rowCount() == 2; }));
  // One request from opening and one from the pull; showing the list again must not trigger a
  // third.
  EXPECT_EQ(service_->requestsTo(standin::kMyBotsEndpoint).size(), 2u);
}

// Both ways out of the console are tried in turn. Each must leave exactly one dialog open, so the
// console has to close itself and not wait underneath.
TEST_F(MyBotsPageTest, ARowAndCreateReplaceTheConsole) {
  bots_->setBots({botRecord("b1", "甲", "t1")});
  MyBotsPage* console = openConsole();
  ASSERT_TRUE(loaded(console));
  ASSERT_TRUE(waitFor([console] { return console->list().rowCount() == 1; }));
  Gtk::Widget* card = console->list().rowCard(0);
  ASSERT_NE(card, nullptr);
  uitest::clickMiddle(*card);
  uitest::settle();
  EXPECT_EQ(openDialogCount(), 1) << "no console behind the developer settings";
  auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->botId(), "b1");
  EXPECT_EQ(openDialog<MyBotsPage>(), nullptr);
  // Empties the dialog stack so that the count of one further down is not upset by the settings
  // page.
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();

  // The first console is gone by now, so its pointer must be replaced before it is used again.
  console = openConsole();
  ASSERT_TRUE(loaded(console));
  click(*console, "创建机器人");
  uitest::settle();
  EXPECT_EQ(openDialogCount(), 1);
  EXPECT_NE(openDialog<bots::CreateBotDialog>(), nullptr);
  EXPECT_EQ(openDialog<MyBotsPage>(), nullptr);
}

}  // namespace
