// The other pushed records: bot boards, edits, streams, blocked messages, calls ended, risk
// warnings, chat names and avatars, accepted friend requests; and the session reset of the
// holders the hub fills.
#include <gtest/gtest.h>

#include "app/nav/session_reset.h"
#include "app/neighbours/address_book.h"
#include "app/neighbours/bot_boards.h"
#include "features/conversations/push_hub.h"
#include "features/conversations/risk_warning.h"
#include "tests/features/conversations/push/push_env.h"

namespace {

using namespace pushtest;
using standin::pushes::botBoard;

class PushRecordsTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("b-9", proto::CT_BOT, "天气机器人"),
              listed("u-bob", proto::CT_P2P, "鲍勃")});
  }

  template <class T>
  void fireRecord(T record) {
    core::fireEvent(std::move(record));
    testsupport::drainLoop();
  }

  const app::BotBoardState& boards(const std::string& key) {
    return container_->get(app::botBoardProvider, key)->get();
  }
  std::vector<std::string> boardTexts(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& b : boards(key).boards) out.push_back(b.botid() + ":" + b.content());
    return out;
  }
};

TEST_F(PushRecordsTest, GroupBoardsArePutInPlaceAddedAndTakenAway) {
  open("g-1");
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, "A1"));
  fireRecord(botBoard("bot-b", "g-1", proto::CT_GROUP, "B1"));
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, "A2"));  // same bot: in place
  EXPECT_EQ(boardTexts("g-1"), (std::vector<std::string>{"bot-a:A2", "bot-b:B1"}));

  // The user collapsed the strip and selected the second board; both survive an update.
  auto holder = container_->get(app::botBoardProvider, "g-1");
  holder->set({boards("g-1").boards, false, 1, true});
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, "A3"));
  EXPECT_FALSE(boards("g-1").expanded);
  EXPECT_EQ(boards("g-1").selectedIndex, 1);
  EXPECT_FALSE(boards("g-1").loading);

  // Removing the selected last board moves the selection back to the first.
  fireRecord(botBoard("bot-b", "g-1", proto::CT_GROUP, ""));
  EXPECT_EQ(boardTexts("g-1"), (std::vector<std::string>{"bot-a:A3"}));
  EXPECT_EQ(boards("g-1").selectedIndex, 0);
  EXPECT_FALSE(boards("g-1").expanded);

  // An unknown bot's removal keeps the rest; removing the last board empties the list.
  fireRecord(botBoard("bot-z", "g-1", proto::CT_GROUP, ""));
  EXPECT_EQ(boardTexts("g-1"), (std::vector<std::string>{"bot-a:A3"}));
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, ""));
  EXPECT_TRUE(boards("g-1").boards.empty());
}

TEST_F(PushRecordsTest, BotChatShowsOnlyItsLatestBoard) {
  open("b-9");
  auto holder = container_->get(app::botBoardProvider, "b-9");
  holder->set({{}, false, 3, true});
  fireRecord(botBoard("b-9", "u-me", proto::CT_BOT, "今日晴"));
  EXPECT_EQ(boardTexts("b-9"), std::vector<std::string>{"b-9:今日晴"});
  EXPECT_TRUE(boards("b-9").expanded);
  EXPECT_EQ(boards("b-9").selectedIndex, 0);
  EXPECT_FALSE(boards("b-9").loading);
  fireRecord(botBoard("b-9", "u-me", proto::CT_BOT, "明日雨"));
  EXPECT_EQ(boardTexts("b-9"), std::vector<std::string>{"b-9:明日雨"});
  fireRecord(botBoard("b-9", "u-me", proto::CT_BOT, ""));
  EXPECT_TRUE(boards("b-9").boards.empty());
  EXPECT_TRUE(boards("b-9").expanded);
}

TEST_F(PushRecordsTest, BoardsOfChatsThatAreNotOpenChangeNothing) {
  open("u-bob");
  auto group = container_->get(app::botBoardProvider, "g-1");
  group->set({{botBoard("bot-a", "g-1", proto::CT_GROUP, "A1")}, true, 0, false});
  int changes = 0;
  auto sub = group->listen([&](const app::BotBoardState&) { ++changes; });
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, "A2"));
  fireRecord(botBoard("bot-a", "g-1", proto::CT_GROUP, ""));
  fireRecord(botBoard("b-9", "u-me", proto::CT_BOT, "晴"));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(boardTexts("g-1"), std::vector<std::string>{"bot-a:A1"});
  EXPECT_TRUE(boards("b-9").boards.empty());
}

TEST_F(PushRecordsTest, EditsStreamsAndBlockedMessagesReachTheMessageLists) {
  open("u-bob");
  const int listsBefore = listRequests();
  core::MessageEdit edit{"m1", "u-bob", {}, proto::CONTENT_TYPE_TEXT};
  edit.content.set_text("改过了");
  // The edited content's lists are bounded as a pushed message's are.
  for (int i = 0; i < 5000; ++i) edit.content.add_at("u-" + std::to_string(i));
  fireRecord(edit);
  ASSERT_EQ(edits_.size(), 1u);
  EXPECT_EQ(edits_[0].content.text(), "改过了");
  EXPECT_EQ(edits_[0].content.at_size(), 1000);
  EXPECT_EQ(edits_[0].content.at(0), "u-0");
  // The open chat's server mark is dismissed first, then the list reloads.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listRequests() == listsBefore + 1; }));
  EXPECT_EQ(dismissRequests(), 1);

  fireRecord(core::MessageEdit{"m2", "g-1", {}, proto::CONTENT_TYPE_TEXT});
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listRequests() == listsBefore + 2; }));
  EXPECT_EQ(dismissRequests(), 1);  // not the open chat

  proto::StreamMessage chunk;
  chunk.set_msgid("m3");
  chunk.set_chatid("b-9");
  chunk.set_text("，继续");
  fireRecord(chunk);
  EXPECT_EQ(chunks_, std::vector<std::string>{"b-9/m3/，继续"});

  fireRecord(core::MessageBlockedEvent{"m4", "g-1"});
  EXPECT_EQ(removed_, std::vector<std::string>{"g-1/m4"});
}

TEST_F(PushRecordsTest, NamesAvatarsWarningsAndCallEnds) {
  proto::UpdateChatName name;
  name.set_chatid("g-1");
  name.set_name("新读书会");
  fireRecord(name);
  EXPECT_EQ(row("g-1")->conversationName, "新读书会");
  EXPECT_EQ(infoNames_, std::vector<std::string>{"g-1/新读书会"});

  proto::UpdateChatAvatar avatar;
  avatar.set_chatid("u-bob");
  avatar.set_avatarurl("https://cdn.invalid/bob2.png");
  fireRecord(avatar);
  EXPECT_EQ(row("u-bob")->avatarUrl, "https://cdn.invalid/bob2.png");
  EXPECT_EQ(infoAvatars_, std::vector<std::string>{"u-bob/https://cdn.invalid/bob2.png"});

  proto::RiskWarningMessage warning;
  warning.set_chatid("u-bob");
  warning.set_content("对方可能是骗子");
  fireRecord(warning);
  warning.set_chatid("g-1");
  warning.set_content("谨防诈骗");
  fireRecord(warning);
  warning.set_content("请勿转账");
  fireRecord(warning);
  const auto& warnings = container_->get(conversations::riskWarningProvider)->state().warnings;
  EXPECT_EQ(warnings,
            (std::map<std::string, std::string>{{"g-1", "请勿转账"}, {"u-bob", "对方可能是骗子"}}));

  proto::LiveMessage live;
  live.set_typ("live_video_user_cancel");
  fireRecord(live);
  EXPECT_EQ(banners_, std::vector<std::string>{"live_video_user_cancel"});
}

TEST_F(PushRecordsTest, OnlyAnAcceptedFriendRequestReloadsBookAndList) {
  int reloads = 0;
  app::setReloadAddressBookCacheSlot([&]() -> core::Task<void> {
    ++reloads;
    co_return;
  });
  const int before = listRequests();
  fireRecord(core::AppEvent{core::AppEvent::kInviteApply, ""});
  fireRecord(core::AppEvent{core::AppEvent::kCompleteApply, ""});
  testsupport::drainLoop();
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(listRequests(), before);

  fireRecord(core::AppEvent{core::AppEvent::kAgreeInviteApply, ""});
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return listRequests() == before + 1; }));
  app::setReloadAddressBookCacheSlot({});
}

TEST_F(PushRecordsTest, SignOutForgetsWarningsAndBoards) {
  conversations::registerPushHubResetSteps();
  conversations::registerPushHubResetSteps();  // once is enough
  container_->get(conversations::riskWarningProvider)->setRiskWarning("g-1", "谨防诈骗");
  container_->get(app::botBoardProvider, "g-1")
      ->set({{botBoard("bot-a", "g-1", proto::CT_GROUP, "A1")}, true, 0, false});
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  EXPECT_TRUE(container_->get(conversations::riskWarningProvider)->state().warnings.empty());
  EXPECT_TRUE(boards("g-1").boards.empty());
}

}  // namespace
