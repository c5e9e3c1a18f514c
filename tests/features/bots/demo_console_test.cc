// The console against the demo service `make run` starts: the demo user's bots, a paused
// subscription restored, an event switched, the token reset, and a created bot whose chat
// opens from the demo's conversation list.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/bots/views/my_bots_list.h"
#include "features/bots/views/my_bots_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/support/demo_data.h"

namespace {

class DemoConsoleTest : public botstest::BotsEnv {};

TEST_F(DemoConsoleTest, ConsoleSettingsAndCreationAgainstTheDemo) {
  standin::installDemoData(*service_);
  bots::openMyBotsPage(*page_, *container_);
  auto* console = openDialog<bots::MyBotsPage>();
  ASSERT_NE(console, nullptr);
  // Three console bots and the LLM assistant.
  ASSERT_TRUE(waitFor([&] { return console->list().rowCount() == 4; }));

  // The paused HTTP bot.
  uitest::clickMiddle(*console->list().rowCard(1));
  auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(waitFor([&] { return !settings->eventsLoading(); }));
  EXPECT_EQ(settings->botId(), "390002");
  EXPECT_FALSE(settings->websocketViewShown());
  EXPECT_TRUE(settings->eventSwitch("messageReceiveNormal")->get_active());
  EXPECT_FALSE(settings->eventSwitch("botFollowed")->get_active()) << "\"1\" as text is off";
  ASSERT_TRUE(settings->warningShown());
  click(*settings, "恢复订阅");
  ASSERT_TRUE(waitFor([&] { return toasted("恢复成功"); }));
  EXPECT_FALSE(settings->warningShown());
  settings->eventSwitch("groupJoin")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return !settings->eventsLoading(); }));
  EXPECT_TRUE(settings->eventSwitch("groupJoin")->get_active());
  const std::string oldToken = settings->token();
  click(*settings, "重置");
  click(*ui::openDialogs(*page_).back()->content(), "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("重置成功"); }));
  EXPECT_NE(settings->token(), oldToken);
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();

  // A new bot from the console opens in its chat.
  bots::openMyBotsPage(*page_, *container_);
  console = openDialog<bots::MyBotsPage>();
  ASSERT_TRUE(waitFor([&] { return !console->loading(); }));
  click(*console, "创建机器人");
  auto* create = openDialog<bots::CreateBotDialog>();
  ASSERT_NE(create, nullptr);
  create->pick();
  choose(writePng("demo.png", 0x8b5cf6ff));
  create->nameField().set_text("演示新机器人");
  create->introductionField().get_buffer()->set_text("刚刚创建的机器人。");
  uitest::settle();
  create->create();
  ASSERT_TRUE(waitFor([&] { return !opened_.empty(); }));
  const std::string botId = opened_.back();
  EXPECT_EQ(conversations::currentChat(*container_)->chatId, botId);
  EXPECT_EQ(conversations::currentChat(*container_)->chatType, proto::CT_BOT);

  // The console lists it next time.
  bots::openMyBotsPage(*page_, *container_);
  console = openDialog<bots::MyBotsPage>();
  ASSERT_TRUE(waitFor([&] { return console->list().rowCount() == 5; }));
  EXPECT_EQ(console->myBots()[0].value("botId", ""), botId);
}

}  // namespace
