// The chat page's bot and board actions against the stand-in: the developer settings of a
// bot for its creator, clearing an LLM chat's context, and opening a user's board.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/async/launch.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/chat/chat_page_actions.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_bots.h"
#include "tests/support/standin_llm_context.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace {

constexpr char kLlmBot[] = "300007";

class PageActionsTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    // The skip returns before anything is built, but TearDown still runs, which is why it makes
    // the same check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    bots_ = std::make_unique<standin::BotsStandin>(*service_);
    // One botId is text and the other a number, so looking up a bot is tried with both forms.
    bots_->setBots({{{"botId", kLlmBot}, {"nickname", "智能助手"}, {"token", "t"}},
                    {{"botId", 390002}, {"nickname", "工单提醒"}, {"token", "u"}}});
    context_ = std::make_unique<standin::LlmContextStandin>(*service_);
    window_ = std::make_unique<uitest::TestWindow>(900, 640);
    // A managed widget is owned by its parent, so content_ is a plain pointer that is valid only
    // while window_ lives.
    content_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*content_);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Dialogs are closed and the loop settled while their host widget still exists; the window
    // goes afterwards.
    for (auto& d : ui::openDialogs(*content_)) d->pop();
    uitest::settle();
    window_.reset();
    // The board test's slots refer to a local of that test, which is already gone by now.
    app::shellSlots() = {};
    ChatServiceTest::TearDown();
    bots_.reset();
    context_.reset();
  }

  // Sets the current row directly instead of calling openChat, as the context tests only need a
  // bot chat to be current.
  void openBotChat(const std::string& botId) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = botId;
    row->chatType = proto::CT_BOT;
    row->conversationName = "智能助手";
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // Settles first so that a dialog just asked for is already there. Returns the last one opened,
  // or null when none is open.
  std::shared_ptr<ui::DialogRoute> question() {
    uitest::settle();
    auto open = ui::openDialogs(*content_);
    return open.empty() ? nullptr : open.back();
  }
  // A failed ASSERT here leaves only this helper, not the calling test, which then goes on to its
  // own checks.
  void answer(const std::string& label) {
    auto q = question();
    ASSERT_NE(q, nullptr) << label;
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*q->content(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }
  // False means the loop gave up waiting, for instance because a question is still unanswered.
  template <class T>
  static bool finished(core::LaunchedTask<T>& run) {
    return testsupport::runLoopUntil([&] { return run.done(); });
  }
  std::string settingsShownFor() {
    auto q = question();
    if (!q) return "";
    // The page may be the dialog's content itself or sit deeper inside it, so a direct cast is
    // tried before searching. The result is empty if there is no dialog or no such page.
    auto* page = dynamic_cast<bots::BotDeveloperSettingsPage*>(q->content());
    if (!page) {
      Gtk::Widget* found = uitest::findWidget(*q->content(), [](Gtk::Widget& w) {
        return dynamic_cast<bots::BotDeveloperSettingsPage*>(&w) != nullptr;
      });
      page = dynamic_cast<bots::BotDeveloperSettingsPage*>(found);
    }
    return page ? page->botId() : "";
  }

  std::unique_ptr<standin::BotsStandin> bots_;
  std::unique_ptr<standin::LlmContextStandin> context_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* content_ = nullptr;
};

TEST_F(PageActionsTest, DeveloperSettingsOpenForTheCreatorsOwnBot) {
  bool loadingSeen = false;
  auto run = core::launch(chat::openBotDeveloperSettings(*content_, kLlmBot));
  // Read straight after the launch, before the loop runs, so the indicator must appear before the
  // action first suspends. By the time finished() returns it is hidden again.
  loadingSeen = toasts_->loadingShown();
  ASSERT_TRUE(finished(run));
  run.get();
  EXPECT_TRUE(loadingSeen);
  EXPECT_FALSE(toasts_->loadingShown());
  EXPECT_EQ(settingsShownFor(), kLlmBot);
  EXPECT_TRUE(toastTexts().empty());

  // A numeric botId in the list matches its text form.
  for (auto& d : ui::openDialogs(*content_)) d->pop();
  auto numeric = core::launch(chat::openBotDeveloperSettings(*content_, "390002"));
  ASSERT_TRUE(finished(numeric));
  // The first page was popped above, so this id can only come from the second opening.
  EXPECT_EQ(settingsShownFor(), "390002");
}

TEST_F(PageActionsTest, DeveloperSettingsOfAnotherUsersBotOrAnUnreadableListToast) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string toast;
  };
  // Failing to read the list gives the same toast whether the service answers with an error code
  // or the HTTP request fails; a bot missing from a readable list gets a different one.
  const std::vector<Case> cases = {
      {"not mine", [] {}, chat::kBotNotMine},
      {"code without msg", [this] { bots_->failWithCode(standin::kMyBotsEndpoint, 0); },
       chat::kBotListFailed},
      {"http error", [this] { bots_->failHttp(standin::kMyBotsEndpoint); }, chat::kBotListFailed},
  };
  for (const Case& c : cases) {
    // Keeps the error code scripted for one case from carrying over into the next.
    bots_->clearFailures();
    c.script();
    // Leaves only this case's toast for the exact comparison below.
    toasts_->closeAll();
    // This id is not among the two bots seeded in SetUp, so the first case needs no script.
    auto run = core::launch(chat::openBotDeveloperSettings(*content_, "300004"));
    ASSERT_TRUE(finished(run)) << c.name;
    // The toast comes once the loading indicator is gone.
    EXPECT_FALSE(toasts_->loadingShown()) << c.name;
    EXPECT_EQ(toastTexts(), std::vector<std::string>{c.toast}) << c.name;
    EXPECT_EQ(question(), nullptr) << c.name;
  }
}

TEST_F(PageActionsTest, ClearingTheContextAsksFirstAndSaysHowItWent) {
  openBotChat(kLlmBot);
  struct Case {
    const char* name;
    std::function<void()> script;
    const char* button;
    std::vector<std::string> toasts;
    // The running total over all cases: cancelling leaves it at 0, and each confirmation adds one,
    // even when the request fails, ending at 4.
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"cancel", [] {}, "取消", {}, 0},
      {"success", [] {}, "确认", {chat::kClearContextDone}, 1},
      {"refused", [this] { context_->answerWith(5, "该机器人不支持清除上下文"); }, "确认",
       {"该机器人不支持清除上下文"}, 2},
      {"not JSON", [this] { context_->answerRaw("<html>"); }, "确认", {chat::kClearContextFailed}, 3},
      {"request failed", [this] { context_->failHttp(true); }, "确认", {chat::kClearContextFailed}, 4},
  };
  for (const Case& c : cases) {
    c.script();
    toasts_->closeAll();
    // The task is now waiting on its question; nothing may be sent until the button is clicked.
    auto run = core::launch(chat::clearLlmContext(*container_, *content_));
    auto q = question();
    ASSERT_NE(q, nullptr) << c.name;
    EXPECT_NE(uitest::findLabel(*q->content(), chat::kClearContextTitle), nullptr);
    EXPECT_NE(uitest::findLabel(*q->content(), chat::kClearContextQuestion), nullptr);
    answer(c.button);
    ASSERT_TRUE(finished(run)) << c.name;
    EXPECT_EQ(toastTexts(), c.toasts) << c.name;
    ASSERT_EQ(context_->cleared().size(), c.requests) << c.name;
    // After a cancel in the first case the list is empty, and back() on an empty vector is
    // undefined.
    if (c.requests) EXPECT_EQ(context_->cleared().back(), kLlmBot);
  }
}

TEST_F(PageActionsTest, ClearingWithoutAnOpenChatDoesNothingAndTheHeaderSlotIsFilled) {
  auto run = core::launch(chat::clearLlmContext(*container_, *content_));
  ASSERT_TRUE(finished(run));
  // With no current chat the task ends by itself, without a question to answer.
  EXPECT_EQ(question(), nullptr);

  chat::installChatPageActions();
  ASSERT_TRUE(chat::chatPageSlots().clearBotContext);
  openBotChat(kLlmBot);
  // The slot hands back no task to wait for, so the test checks that the question opens and leaves
  // closing it to TearDown.
  chat::chatPageSlots().clearBotContext(*container_, {kLlmBot, proto::CT_BOT, "智能助手", ""},
                                        &window_->window());
  EXPECT_NE(question(), nullptr);
  // This slot table is not reset in TearDown, so the test empties the entry it filled.
  chat::chatPageSlots().clearBotContext = {};
}

TEST_F(PageActionsTest, TheClearContextQuestionLooksRight) {
  openBotChat(kLlmBot);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Switched before the dialog is created, so that it is built with the palette being pictured.
    uitest::usePalette(mode);
    auto run = core::launch(chat::clearLlmContext(*container_, *content_));
    auto q = question();
    ASSERT_NE(q, nullptr);
    const std::string name = mode == ui::ChatThemeMode::light ? "light" : "dark";
    uitest::writeSnapshot(*q->content(), "chat/clear_context_" + name, ui::palette().background);
    // Cancelling closes this question before the other palette is used, and lets the task finish.
    answer("取消");
    ASSERT_TRUE(finished(run));
  }
  // Puts the light palette back for the tests that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(PageActionsTest, OpeningAUsersBoardSwitchesToTheBoardPage) {
  std::vector<std::string> steps;
  auto& slots = app::shellSlots();
  // A coroutine lambda reads its captures from the closure, not from its own frame, so the slot
  // holding it must stay filled until the task is done.
  slots.loadBoardInfo = [&](std::int64_t id) -> core::Task<bool> {
    steps.push_back("load " + std::to_string(id));
    co_return true;
  };
  slots.setCurrentBoard = [&] { steps.push_back("current"); };
  slots.refreshBoardPage = [&] { steps.push_back("refresh"); };
  // The chat, tab and community view start at values other than those expected at the end, so each
  // check needs a real change.
  container_->get(app::currentChatIdProvider)->set("300004");
  container_->get(app::selectTabProvider)->set(app::SelectTab::home);
  container_->get(app::communityViewProvider)->set(0);
  // An earlier toast is put up so that the empty list at the end shows the action closed it and
  // added none.
  app::showToast("旧提示");

  auto run = core::launch(chat::openUserBoard(*container_, 77));
  ASSERT_TRUE(finished(run));
  run.get();
  // The board has to be loaded before it is made current, and the page is refreshed last.
  EXPECT_EQ(steps, (std::vector<std::string>{"load 77", "current", "refresh"}));
  EXPECT_EQ(container_->get(app::currentChatIdProvider)->get(), "");
  EXPECT_EQ(container_->get(app::selectTabProvider)->get(), app::SelectTab::alley);
  EXPECT_EQ(container_->get(app::communityViewProvider)->get(), app::kCommunityBoardPage);
  EXPECT_EQ(container_->get(app::homeCoverProvider)->get(), app::HomeCover::none);
  EXPECT_TRUE(toastTexts().empty());
}

}  // namespace
