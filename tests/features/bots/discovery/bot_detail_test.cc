// A bot's detail page: the cards under their conditions, and where its buttons lead.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/bots/views/bot_detail_page.h"
#include "tests/features/bots/discovery/discovery_env.h"
#include "ui/dialogs/small_confirm.h"

namespace {

using namespace std::chrono_literals;
using bots::BotDetailPage;

// Builds the answer for bot "b1". The record's id is separate from botId: withId leaves out the
// former, while the latter stays. The two groups differ in alwaysAgree, 1 for g1 and 0 for g2, and
// isAdd decides between applying and using on the main button.
nlohmann::json detail(bool withId, int instructions, int isAdd) {
  nlohmann::json bot = {{"botId", "b1"},      {"avatarUrl", ""},
                        {"nickname", "天气小助手"}, {"headcount", 321},
                        {"introduction", "每天早上报天气。"}};
  if (withId) bot["id"] = 9;
  // Starts as an explicit array so that a count of 0 gives [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < instructions; ++i) {
    list.push_back({{"name", "/指令" + std::to_string(i)}, {"desc", "说明" + std::to_string(i)}});
  }
  return {{"bot", bot},
          {"user", {{"nickname", "作者甲"}, {"user_id", "u-author"}}},
          {"instructions", list},
          {"groups",
           {{{"name", "免审群"}, {"groupId", "g1"}, {"chatId", "g1"}, {"alwaysAgree", 1}},
            {{"name", "审核群"}, {"groupId", "g2"}, {"chatId", "g2"}, {"alwaysAgree", 0}}}},
          {"isAdd", isAdd}};
}

// The page's constructor gets nothing but the container, so the bot to show has to be in the cover
// arguments beforehand. The helpers set that up, and the tests then watch the cover, the opened
// chats and the applications sent.
class BotDetailTest : public botstest::DiscoveryEnv {
 protected:
  BotDetailPage* openDetail(const app::CoverArgs& args) {
    // The arguments are set before the cover and before the page is built, so that whatever reacts
    // to the cover already finds the right bot id.
    container_->get(app::homeCoverArgsProvider)->set(args);
    container_->get(app::homeCoverProvider)->set(app::HomeCover::bot);
    return show(Gtk::make_managed<BotDetailPage>(*container_));
  }
  BotDetailPage* openLoaded(nlohmann::json data) {
    discovery_->setDetail("b1", std::move(data));
    BotDetailPage* page = openDetail({{"botId", "b1"}});
    // An EXPECT and not an ASSERT, because gtest's fatal checks can only stand in functions that
    // return void.
    EXPECT_TRUE(waitFor([page] { return page->loaded(); }));
    return page;
  }
  // Holds the applications since the test began, in the order they were sent, so tests read the
  // newest from the end.
  std::vector<nlohmann::json> applications() const { return jsonBodies(standin::kFriendApplyEndpoint); }
  bool chatOpened(const std::string& id) {
    return waitFor([&] { return std::find(opened_.begin(), opened_.end(), id) != opened_.end(); });
  }
};

TEST_F(BotDetailTest, CardsShowUnderTheirConditions) {
  struct Case {
    bool withId;
    int instructions;
    bool header, instructionCard;
  };
  // Header and introduction depend on the record's id, and the instruction card on having at least
  // one instruction. Each of the last two cases takes away one condition and leaves the other in
  // place, to show that they are independent.
  for (const Case c : {Case{true, 2, true, true}, Case{false, 2, false, true}, Case{true, 0, true, false}}) {
    BotDetailPage* page = openLoaded(detail(c.withId, c.instructions, 0));
    SCOPED_TRACE(std::to_string(c.withId) + "/" + std::to_string(c.instructions));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->card("bot-detail-header") != nullptr, c.header);
    EXPECT_EQ(page->card("bot-detail-intro") != nullptr, c.header);
    EXPECT_EQ(page->card("bot-detail-instructions") != nullptr, c.instructionCard);
    EXPECT_NE(page->card("bot-detail-groups"), nullptr) << "groups show without the header too";
    if (c.header) {
      Gtk::Widget& header = *page->card("bot-detail-header");
      EXPECT_NE(uitest::findLabel(header, "321"), nullptr) << "a number headcount as text";
      // The header counts the instructions even when their card is missing: the third case expects
      // a label "0".
      EXPECT_NE(uitest::findLabel(header, std::to_string(c.instructions)), nullptr);
      EXPECT_NE(uitest::findLabel(header, "指令"), nullptr);
      EXPECT_NE(uitest::findButton(header, "作者甲"), nullptr);
      EXPECT_NE(uitest::findButton(header, "点击申请"), nullptr);
    }
  }
  // Three pages were opened and each asked once. The bot's id travels under the key "id", although
  // the cover argument is called botId.
  ASSERT_EQ(jsonBodies(standin::kBotDetailEndpoint).size(), 3u);
  EXPECT_EQ(jsonBodies(standin::kBotDetailEndpoint)[0], (nlohmann::json{{"id", "b1"}}));
}

TEST_F(BotDetailTest, NoBotIdOrARefusalLeavesThePageEmpty) {
  // A missing botId and the number 0 both mean no bot. The page reports that itself and sends no
  // request, which is checked after the loop.
  for (const app::CoverArgs& args : {app::CoverArgs::object(), app::CoverArgs{{"botId", 0}}}) {
    BotDetailPage* page = openDetail(args);
    EXPECT_TRUE(waitFor([this] { return toasted("机器人加载出错，请重试"); })) << args.dump();
    EXPECT_EQ(page->card("bot-detail-groups"), nullptr);
  }
  EXPECT_TRUE(service_->requestsTo(standin::kBotDetailEndpoint).empty());

  // No detail was set up for this id, so the service refuses it. Its message is shown, and the way
  // back stays available on a page that did not load.
  BotDetailPage* page = openDetail({{"botId", "unknown"}});
  EXPECT_TRUE(waitFor([this] { return toasted("机器人不存在"); }));
  EXPECT_FALSE(page->loaded());
  EXPECT_NE(uitest::findButton(*page, "返回"), nullptr);

  discovery_->failHttp(standin::kBotDetailEndpoint);
  // Earlier steps have already raised toasts, so the check compares the count before and after and
  // does not expect none.
  const std::size_t before = toasts().size();
  page = openDetail({{"botId", "b1"}});
  // The request for "unknown" was the first, so the second one is the failing request under test.
  ASSERT_TRUE(waitFor([this] { return service_->requestsTo(standin::kBotDetailEndpoint).size() == 2; }));
  // The condition is never true, so the loop simply runs for 200 ms and gives a late toast the
  // time to appear.
  testsupport::runLoopUntil([] { return false; }, 200ms);
  EXPECT_EQ(toasts().size(), before) << "a failed request shows nothing";
}

TEST_F(BotDetailTest, UseOpensTheChatApplyStaysAndToasts) {
  // The chats have to exist in the conversation list, since the last step opens the one of b1.
  conversations_->setConversations({standin::conversationEntry("b1", proto::CT_BOT, "天气小助手"),
                                    standin::conversationEntry("g1", proto::CT_GROUP, "免审群")});
  BotDetailPage* page = openLoaded(detail(true, 1, 0));
  ASSERT_NE(page->actionButton(), nullptr);
  EXPECT_EQ(page->actionButton()->get_label(), "点击申请");
  uitest::clickMiddle(*page->actionButton());
  ASSERT_TRUE(waitFor([this] { return toasted("申请成功"); }));
  EXPECT_EQ(cover(), app::HomeCover::bot);
  ASSERT_EQ(applications().size(), 1u);
  EXPECT_EQ(applications()[0], (nlohmann::json{{"chatId", "b1"}, {"chatType", 3}, {"remark", ""}}));

  // The page stayed open after the first application, so the same button can send a second one,
  // which the service now turns down with its own text.
  discovery_->refuse(standin::kFriendApplyEndpoint, -1, "已经申请过了");
  uitest::clickMiddle(*page->actionButton());
  EXPECT_TRUE(waitFor([this] { return toasted("已经申请过了"); }));
  discovery_->clearFailures();

  // Opened again with isAdd 1: the same button now leads to the chat and closes the cover.
  page = openLoaded(detail(true, 1, 1));
  EXPECT_EQ(page->actionButton()->get_label(), "点击使用");
  uitest::clickMiddle(*page->actionButton());
  EXPECT_EQ(cover(), app::HomeCover::none);
  EXPECT_TRUE(chatOpened("b1"));
  // The two are the accepted application and the refused one.
  EXPECT_EQ(applications().size(), 2u) << "using sends no application";
}

// Both groups send an application. What differs is the next step: alwaysAgree 1 closes the cover
// and opens the chat, 0 leaves the page open with a toast.
TEST_F(BotDetailTest, AGroupThatAdmitsAtOnceOpensItsChatOtherwiseTheRequestIsSent) {
  conversations_->setConversations({standin::conversationEntry("g1", proto::CT_GROUP, "免审群")});
  BotDetailPage* page = openLoaded(detail(true, 1, 0));
  Gtk::Widget* groups = page->card("bot-detail-groups");
  ASSERT_NE(groups, nullptr);
  auto applyButtons = [&] {
    std::vector<Gtk::Button*> out;
    // The callback returns false even on a match, so the search walks the whole tree and collects
    // the buttons in order: index 0 is g1, index 1 is g2.
    uitest::findWidget(*groups, [&](Gtk::Widget& w) {
      auto* b = dynamic_cast<Gtk::Button*>(&w);
      if (b && b->get_label() == "申请") out.push_back(b);
      return false;
    });
    return out;
  };
  ASSERT_EQ(applyButtons().size(), 2u);
  // The group that needs approval goes first, because applying to the other one leaves the page.
  uitest::clickMiddle(*applyButtons()[1]);
  ASSERT_TRUE(waitFor([this] { return toasted("请求已发送"); }));
  EXPECT_EQ(cover(), app::HomeCover::bot);
  EXPECT_EQ(applications().back(), (nlohmann::json{{"chatId", "g2"}, {"chatType", 2}, {"remark", ""}}));

  uitest::clickMiddle(*applyButtons()[0]);
  ASSERT_TRUE(waitFor([this] { return cover() == app::HomeCover::none; }));
  EXPECT_TRUE(chatOpened("g1"));
  EXPECT_EQ(applications().back()["chatId"], "g1");
}

TEST_F(BotDetailTest, TheAuthorDialogSendsOnlyWhenConfirmed) {
  BotDetailPage* page = openLoaded(detail(true, 1, 0));
  ASSERT_NE(page->authorButton(), nullptr);
  uitest::clickMiddle(*page->authorButton());
  ASSERT_TRUE(waitFor([this] { return openDialog<ui::SimpleConfirmDialog>() != nullptr; }));
  EXPECT_NE(uitest::findLabel(*openDialog<ui::SimpleConfirmDialog>(), "是否添加作者为好友？"), nullptr);
  // The labels of this dialog have a space between the two characters, and the lookup has to use
  // them exactly so.
  click(*openDialog<ui::SimpleConfirmDialog>(), "关 闭");
  ASSERT_TRUE(waitFor([this] { return openDialogCount() == 0; }));
  // Gives an application that was sent by mistake the time to reach the service before its absence
  // is checked.
  testsupport::runLoopUntil([] { return false; }, 200ms);
  EXPECT_TRUE(applications().empty());

  uitest::clickMiddle(*page->authorButton());
  ASSERT_TRUE(waitFor([this] { return openDialog<ui::SimpleConfirmDialog>() != nullptr; }));
  click(*openDialog<ui::SimpleConfirmDialog>(), "确 认");
  ASSERT_TRUE(waitFor([this] { return toasted("请求已发送"); }));
  EXPECT_EQ(openDialogCount(), 0);
  ASSERT_EQ(applications().size(), 1u);
  // The receiver is the user_id from the answer's user part, not the bot's id, with chat type 1
  // for a person; a group above was 2 and a bot 3.
  EXPECT_EQ(applications()[0], (nlohmann::json{{"chatId", "u-author"}, {"chatType", 1}, {"remark", ""}}));
}

TEST_F(BotDetailTest, BackClosesTheCoverAndClearsItsArguments) {
  BotDetailPage* page = openLoaded(detail(true, 1, 0));
  click(*page, "返回");
  EXPECT_EQ(cover(), app::HomeCover::none);
  // The arguments are emptied together with the cover, so that the next cover does not start with
  // this bot's id.
  EXPECT_EQ(coverArgs(), app::CoverArgs::object());
}

TEST_F(BotDetailTest, Snapshots) {
  discovery_->setDetail("b1", detail(true, 3, 1));
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is set before the page is built, so the whole page is drawn in the theme its
    // file name says.
    uitest::usePalette(mode);
    BotDetailPage* page = openDetail({{"botId", "b1"}});
    ASSERT_TRUE(waitFor([page] { return page->loaded(); }));
    testsupport::runLoopUntil([] { return false; }, 300ms);
    snap(*page, std::string("detail_") + (mode == ui::ChatThemeMode::light ? "light" : "dark"));
  }
}

}  // namespace
