// Loading a chat's instruction and menu lists from the stand-in service, and the sign-out
// reset of the lists and the quotes.
#include "features/composer/composer_lists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/nav/session_reset.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_load_slots.h"
#include "features/composer/quoted_message.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_service.h"

namespace {

using standin::ListKind;
using Ids = std::vector<std::string>;

constexpr char kBot[] = "300001";
constexpr char kGroup[] = "200001";

// The name is built from the id, so id 1 with an empty bot name shows up as "指令1/" in the compared
// lists.
proto::Instruction instruction(std::int64_t id, const std::string& botId,
                               const std::string& botName) {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(botId);
  i.set_name("指令" + std::to_string(id));
  i.set_botname(botName);
  return i;
}

// The bot id is kBot even for the menus put into a group; the tests tell entries apart by id and
// status.
proto::Menu menu(std::int64_t id, const std::string& status) {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(kBot);
  m.set_menuid("m" + std::to_string(id));
  m.set_status(status);
  return m;
}

// Keeps the list's order, so a comparison also checks the order of the entries.
std::vector<std::string> names(const composer::InstructionList& list) {
  std::vector<std::string> out;
  for (const auto& i : list) out.push_back(i.name() + "/" + i.botname());
  return out;
}

// An entry without a status ends in the bare colon: "7:" is an empty state, "7:1" a toggled one.
std::vector<std::string> states(const composer::MenuList& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(std::to_string(m.id()) + ":" + m.status());
  return out;
}

class ComposerListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-lists");
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    container_ = std::make_unique<core::Container>();
  }
  void TearDown() override {
    container_.reset();
    testsupport::drainLoop();
  }

  // Looked up in the container at each call, so a check made after a reset reads what the
  // container holds then.
  std::shared_ptr<composer::InstructionListNotifier> instructions(const std::string& chatId) {
    return container_->get(composer::instructionListProvider, chatId);
  }
  std::shared_ptr<composer::MenuListNotifier> menus(const std::string& chatId) {
    return container_->get(composer::menuListProvider, chatId);
  }
  Ids asked(ListKind kind) const { return lists_->requestedIds(kind); }
  // Counts requests of whatever kind, so it also shows one that no ListKind query would reveal.
  std::size_t allRequests() const { return service_->requests().size(); }

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<core::Container> container_;
};

// Tries the combined call and both single loads, since each of them has to leave a one-to-one chat
// alone.
TEST_F(ComposerListsTest, OneToOneChatAsksForNothing) {
  composer::loadInstructionsAndMenus(*container_, "100001", proto::CT_P2P);
  core::blockOn(composer::loadInstructions(instructions("100001"), "100001", proto::CT_P2P));
  core::blockOn(composer::loadMenus(menus("100001"), "100001", proto::CT_P2P));
  // Gives a request that was wrongly started the chance to go out before the count is read.
  testsupport::drainLoop();
  EXPECT_EQ(allRequests(), 0u);
  EXPECT_TRUE(instructions("100001")->get().empty());
}

TEST_F(ComposerListsTest, BotChatAsksForItsBotsListsAndKeepsReloadedMenuStates) {
  lists_->putBotInstructions(kBot, {instruction(1, kBot, ""), instruction(2, kBot, "")});
  lists_->putBotMenus(kBot, {menu(7, ""), menu(8, "0")});
  composer::loadInstructionsAndMenus(*container_, kBot, proto::CT_BOT);
  // Instructions and menus of a bot come from separate requests that may be answered in either
  // order, so the wait is for both lists.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !instructions(kBot)->get().empty() && !menus(kBot)->state().empty(); }));
  EXPECT_EQ(asked(ListKind::menus), Ids{kBot});
  EXPECT_EQ(asked(ListKind::instructions), Ids{kBot});
  EXPECT_EQ(asked(ListKind::groupBots), Ids{});
  EXPECT_EQ(names(instructions(kBot)->get()), (Ids{"指令1/", "指令2/"}));
  EXPECT_EQ(states(menus(kBot)->state()), (Ids{"7:", "8:0"}));

  // The menu bar toggled entry 7 on; the reload still lists 7 (without a state), drops 8
  // and adds 9.
  auto toggled = menus(kBot)->state();
  // The state is copied, changed and set back, so the holder gets the toggle as a new list.
  toggled[0].set_status("1");
  menus(kBot)->setState(toggled);
  lists_->putBotMenus(kBot, {menu(7, ""), menu(9, "北京")});
  core::blockOn(composer::loadMenus(menus(kBot), kBot, proto::CT_BOT));
  // Entry 7 keeps the held "1" against the empty state just loaded, while 9 was not held before
  // and keeps the state it came with.
  EXPECT_EQ(states(menus(kBot)->state()), (Ids{"7:1", "9:北京"}));
}

TEST_F(ComposerListsTest, GroupFillsBothListsFromOneBotListRequest) {
  lists_->putGroupBots(kGroup, {},
                       {instruction(1, "b1", "天气小助手"), instruction(2, "b1", "天气小助手"),
                        instruction(3, "b2", "代码助手"), instruction(4, "b2", "代码助手")},
                       {menu(7, "1")});
  composer::loadInstructionsAndMenus(*container_, kGroup, proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !instructions(kGroup)->get().empty(); }));
  // Draining lets a second request show up, if there were one, before the total is compared with
  // 1.
  testsupport::drainLoop();
  EXPECT_EQ(asked(ListKind::groupBots), Ids{kGroup});
  EXPECT_EQ(allRequests(), 1u);
  EXPECT_EQ(names(instructions(kGroup)->get()),
            (Ids{"指令1/天气小助手", "指令2/天气小助手", "指令3/代码助手", "指令4/代码助手"}));
  EXPECT_EQ(states(menus(kGroup)->state()), Ids{"7:1"});

  // Reloading the instructions alone (a bot was removed) makes its own request.
  lists_->putGroupBots(kGroup, {}, {instruction(1, "b1", "天气小助手")}, {});
  core::blockOn(composer::loadInstructions(instructions(kGroup), kGroup, proto::CT_GROUP));
  EXPECT_EQ(asked(ListKind::groupBots), (Ids{kGroup, kGroup}));
  EXPECT_EQ(names(instructions(kGroup)->get()), Ids{"指令1/天气小助手"});
  // The service now lists no menus for the group, but loading only the instructions leaves the
  // menu holder as it was.
  EXPECT_EQ(states(menus(kGroup)->state()), Ids{"7:1"});
}

// The two paths treat a failure differently: a single load of a bot's list throws and leaves the
// holder alone, while the combined load of a group does not throw and empties both holders.
TEST_F(ComposerListsTest, OfflineBotChatKeepsItsListsWhileAGroupEmptiesThem) {
  lists_->putBotInstructions(kBot, {instruction(1, kBot, "")});
  lists_->putBotMenus(kBot, {menu(7, "1")});
  lists_->putGroupBots(kGroup, {}, {instruction(3, "b2", "代码助手")}, {menu(8, "")});
  core::blockOn(composer::loadInstructions(instructions(kBot), kBot, proto::CT_BOT));
  core::blockOn(composer::loadMenus(menus(kBot), kBot, proto::CT_BOT));
  composer::loadInstructionsAndMenus(*container_, kGroup, proto::CT_GROUP);
  // The group's menus must be there before the service goes offline; with an empty holder the
  // later wait for emptiness would succeed at once and prove nothing.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !menus(kGroup)->state().empty(); }));

  lists_->setOffline(true);
  EXPECT_THROW(core::blockOn(composer::loadInstructions(instructions(kBot), kBot, proto::CT_BOT)),
               core::ApiError);
  EXPECT_THROW(core::blockOn(composer::loadMenus(menus(kBot), kBot, proto::CT_BOT)),
               core::ApiError);
  EXPECT_EQ(names(instructions(kBot)->get()), Ids{"指令1/"});
  EXPECT_EQ(states(menus(kBot)->state()), Ids{"7:1"});

  composer::loadInstructionsAndMenus(*container_, kGroup, proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return menus(kGroup)->state().empty(); }));
  // The wait above watches the menus only, so the loop is drained before the instructions are
  // checked.
  testsupport::drainLoop();
  EXPECT_TRUE(instructions(kGroup)->get().empty());
}

TEST_F(ComposerListsTest, SignOutForgetsListsAndQuotesOfTheAccount) {
  // The install fills the slot through which the chat page starts a load; the first load below
  // goes through that slot instead of calling the function directly.
  composer::installComposerLists();
  EXPECT_TRUE(static_cast<bool>(chat::chatLoadSlots().loadInstructionsAndMenus));

  lists_->putBotInstructions(kBot, {instruction(1, kBot, "")});
  lists_->putBotMenus(kBot, {menu(7, "")});
  chat::chatLoadSlots().loadInstructionsAndMenus(*container_, kBot, proto::CT_BOT);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !instructions(kBot)->get().empty() && !menus(kBot)->state().empty(); }));
  auto toggled = menus(kBot)->state();
  // The toggle makes the held state differ from the service's empty one, which is what lets the
  // last check tell the two apart.
  toggled[0].set_status("1");
  menus(kBot)->setState(toggled);
  composer::QuotedMessage quote;
  quote.msgId = "m1";
  container_->get(composer::quotedMessageProvider, kBot)->setState(quote);

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  EXPECT_TRUE(instructions(kBot)->get().empty());
  EXPECT_TRUE(menus(kBot)->state().empty());
  EXPECT_FALSE(container_->get(composer::quotedMessageProvider, kBot)->state().present());

  // The next account's first load takes the service's states, not the old toggle.
  core::blockOn(composer::loadMenus(menus(kBot), kBot, proto::CT_BOT));
  // Had the old entry survived the reset, its state would have been carried over and this would
  // read "7:1".
  EXPECT_EQ(states(menus(kBot)->state()), Ids{"7:"});
}

// The reset has to fall between request and answer, so the answers are delayed and the reset waits
// until both requests have been logged.
TEST_F(ComposerListsTest, AnswerArrivingAfterSignOutReachesNoHolderOfTheNextAccount) {
  composer::installComposerLists();
  lists_->putGroupBots(kGroup, {}, {instruction(1, "b1", "天气小助手")}, {menu(7, "1")});
  constexpr auto kHeldBack = std::chrono::milliseconds(200);
  lists_->setDelay(kHeldBack);
  auto menuLoad = core::launch(composer::loadMenus(menus(kGroup), kGroup, proto::CT_GROUP));
  auto instructionLoad =
      core::launch(composer::loadInstructions(instructions(kGroup), kGroup, proto::CT_GROUP));
  // Two requests, because menus and instructions loaded separately for a group each ask for the
  // bot list; only the combined call shares one.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked(ListKind::groupBots).size() == 2; }));

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  // Both loads must have ended before the holders are read, or they could be empty merely because
  // the answers were still on their way.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return menuLoad.done() && instructionLoad.done(); }));
  testsupport::drainLoop();
  EXPECT_TRUE(menus(kGroup)->state().empty());
  EXPECT_TRUE(instructions(kGroup)->get().empty());
}

}  // namespace
