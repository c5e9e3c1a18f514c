// Pushed chat messages: rows, previews, unread counts, mentions, recalls and the message
// lists of open and closed chats.
#include <gtest/gtest.h>

#include "app/nav/nav_state.h"
#include "core/proto/user.pb.h"
#include "features/contacts/user_lookup.h"
#include "features/conversations/push_hub.h"
#include "tests/features/conversations/push/push_env.h"

namespace {

using namespace pushtest;
using conversations::openChatAtRecordsProvider;
using standin::pushes::PushedMessage;

class PushMessageTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("u-bob", proto::CT_P2P, "鲍勃", 2),
              listed("b-9", proto::CT_BOT, "天气机器人")});
  }
};

TEST_F(PushMessageTest, FilesEachPushUnderItsRowMovesItUpAndCountsItUnread) {
  struct Case {
    PushedMessage push;
    std::string row;
    std::string preview;
    int unread;
  };
  const std::vector<Case> cases = {
      // Groups by chat id, with the sender's name and a blank before the preview.
      {message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "开会了"), "g-1", "安妮: 开会了", 1},
      // One-to-one and bot chats by the sender.
      {message("m2", kMe, proto::CT_P2P, "u-bob", "鲍勃", "在吗"), "u-bob", "在吗", 3},
      {message("m3", kMe, proto::CT_BOT, "b-9", "天气机器人", "晴"), "b-9", "晴", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    fire(c.push);
    ASSERT_EQ(order().front(), c.row);
    EXPECT_EQ(row(c.row)->conversationContent, c.preview);
    EXPECT_EQ(row(c.row)->unreadCount, c.unread);
    EXPECT_GT(row(c.row)->msgTime, 0);
  }
  ASSERT_EQ(added_.size(), 3u);
  EXPECT_EQ(added_[1].chatId, "u-bob");
  EXPECT_EQ(added_[1].item.position, "left");
  EXPECT_EQ(added_[1].item.nickname, "鲍勃");
  EXPECT_EQ(added_[1].item.content.text(), "在吗");
  EXPECT_EQ(added_[2].senderType, proto::SENDER_TYPE_BOT);
  EXPECT_EQ(added_[2].chatType, proto::CT_BOT);
  EXPECT_EQ(dismissRequests(), 0);
  EXPECT_EQ(standbyEvents_, 0);  // no chat is open
}

TEST_F(PushMessageTest, EachPushRedrawsTheListOnce) {
  int publishes = 0;
  auto sub = list().listen([&](const conversations::ConversationRows&) { ++publishes; });
  auto mention = message("m1", "u-bob", proto::CT_P2P, "u-bob", "鲍勃", "@我", 3);
  mention.chatId = kMe;
  mention.at = {kMe};
  fire(mention);  // preview, mention, unread count and move to the top
  EXPECT_EQ(publishes, 1);
  auto recall = mention;
  recall.isRecall = 1700000000;
  fire(recall);
  EXPECT_EQ(publishes, 2);
  EXPECT_EQ(order().front(), "u-bob");
}

TEST_F(PushMessageTest, MessageItemCarriesThePushFields) {
  auto push = message("m7", "g-1", proto::CT_GROUP, "u-ann", "安妮", "引用", 57);
  push.parentId = "m6";
  push.sender.avatarUrl = "https://cdn.invalid/ann.png";
  push.sender.isVip = 1;
  fire(push);
  ASSERT_EQ(added_.size(), 1u);
  const core::MessageItem& item = added_[0].item;
  EXPECT_EQ(item.msgId, "m7");
  EXPECT_EQ(item.contentType, proto::CONTENT_TYPE_TEXT);
  EXPECT_EQ(item.sequence, 57);
  EXPECT_EQ(item.sendTime, 1700000000);
  EXPECT_EQ(item.parentId, "m6");
  EXPECT_EQ(item.senderId, "u-ann");
  EXPECT_EQ(item.avatarUrl, "https://cdn.invalid/ann.png");
  EXPECT_EQ(item.isVip, 1);
  EXPECT_EQ(item.editTime, 0);
  EXPECT_FALSE(item.sendStatus.has_value());
}

// Every push into the open chat sent its own dismissal; a burst filled the HTTP queue.
TEST_F(PushMessageTest, PushesIntoTheOpenChatWhileItsDismissalIsOnItsWaySendOneMore) {
  open("u-bob");
  for (int i = 1; i <= 3; ++i) {
    proto::WSMessage frame;
    frame.ParseFromString(standin::pushes::messageFrame(
        message("m" + std::to_string(i), kMe, proto::CT_P2P, "u-bob", "鲍勃", "看这个", i)));
    core::fireEvent(std::move(frame));
  }
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return added_.size() == 3; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return dismissRequests() == 2; }));
  testsupport::drainLoop();
  EXPECT_EQ(dismissRequests(), 2);  // the first, and one for the pushes made meanwhile

  fire(message("m4", kMe, proto::CT_P2P, "u-bob", "鲍勃", "再看", 4));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dismissRequests() == 3; }));
}

TEST_F(PushMessageTest, OpenChatGetsNoUnreadCountAndItsListStandsByForTheMessage) {
  open("u-bob");
  EXPECT_EQ(row("u-bob")->unreadCount, 0);  // listed with 2; opening read them
  fire(message("m1", kMe, proto::CT_P2P, "u-bob", "鲍勃", "看这个"));
  EXPECT_EQ(row("u-bob")->unreadCount, 0);  // the push adds nothing to the open chat
  EXPECT_EQ(row("u-bob")->conversationContent, "看这个");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dismissRequests() == 1; }));
  EXPECT_EQ(standbyEvents_, 1);
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].chatId, "u-bob");

  // A push for another chat while this one is open: counted, no stand-by.
  fire(message("m2", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  EXPECT_EQ(row("g-1")->unreadCount, 1);
  EXPECT_EQ(standbyEvents_, 1);
}

TEST_F(PushMessageTest, MentionGoesToTheOpenChatsRecordsOrToTheRow) {
  auto mention = message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "@我自己 来", 41);
  mention.at = {kMe};
  fire(mention);
  EXPECT_EQ(row("g-1")->isAt, 1);
  ASSERT_EQ(row("g-1")->atRecords.size(), 1u);
  EXPECT_EQ(row("g-1")->atRecords[0].sourcenickname(), "安妮");
  EXPECT_EQ(row("g-1")->atRecords[0].sequence(), 41);
  EXPECT_EQ(row("g-1")->atRecords[0].userid(), kMe);

  open("g-1");
  const auto before = container_->get(openChatAtRecordsProvider)->get().size();
  mention.msgId = "m2";
  mention.sequence = 42;
  fire(mention);
  const auto& records = container_->get(openChatAtRecordsProvider)->get();
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back().sequence(), 42);

  // A mention of somebody else is no mention of the user.
  auto other = message("m3", "u-bob", proto::CT_P2P, "u-bob", "鲍勃", "@安妮", 5);
  other.chatId = kMe;
  other.at = {"u-ann"};
  fire(other);
  EXPECT_EQ(row("u-bob")->isAt, 0);
}

TEST_F(PushMessageTest, RecallOfTheOnlyMentionClearsTheMarkAndReachesTheList) {
  auto first = message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "@我", 41);
  first.at = {kMe};
  auto second = message("m2", "g-1", proto::CT_GROUP, "u-ann", "安妮", "@我 again", 42);
  second.at = {kMe};
  fire(first);
  fire(second);
  added_.clear();

  auto recall = first;
  recall.isRecall = 1700000100;
  fire(recall);
  EXPECT_EQ(row("g-1")->isAt, 1);  // one mention is left
  ASSERT_EQ(row("g-1")->atRecords.size(), 1u);

  auto recallSecond = second;
  recallSecond.isRecall = 1700000200;
  fire(recallSecond);
  EXPECT_EQ(row("g-1")->isAt, 0);
  EXPECT_TRUE(row("g-1")->atRecords.empty());
  EXPECT_EQ(recalls_, (std::vector<std::string>{"g-1/m1/1700000100", "g-1/m2/1700000200"}));
  EXPECT_TRUE(added_.empty());  // a recall is not inserted as a message
}

TEST_F(PushMessageTest, OwnMessageFromAnotherDeviceIsFiledUnderTheChatOnTheRight) {
  noticeAllOn();
  auto own = message("m1", "u-bob", proto::CT_P2P, kMe, kMyNickname, "我发的");
  own.recvId = kMe;  // the echo names the user as receiver: the chat id says which chat
  fire(own);
  EXPECT_EQ(order().front(), "u-bob");
  EXPECT_EQ(row("u-bob")->unreadCount, 2);
  EXPECT_EQ(row("u-bob")->conversationContent, "我发的");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return dismissRequests() == 1; }));
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].chatId, "u-bob");
  EXPECT_EQ(added_[0].item.position, "right");
  EXPECT_TRUE(plays_.empty());
}

TEST_F(PushMessageTest, HistoryMarkKeepsTheMessageOutOfTheListButTheRowChanges) {
  open("g-1");
  container_->get(app::currentChatIdProvider)->set("g-1");
  fire(message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "新消息"));
  EXPECT_TRUE(added_.empty());
  EXPECT_EQ(standbyEvents_, 0);
  EXPECT_EQ(row("g-1")->conversationContent, "安妮: 新消息");
  EXPECT_EQ(order().front(), "g-1");

  // Another chat is inserted as usual.
  fire(message("m2", kMe, proto::CT_P2P, "u-bob", "鲍勃"));
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].chatId, "u-bob");
}

TEST_F(PushMessageTest, UnlistedChatReloadsTheListAndOpensTheFirstRow) {
  const int before = listRequests();
  serveRows(
      {listed("u-new", proto::CT_P2P, "新朋友", 1), listed("g-1", proto::CT_GROUP, "读书会")});
  fire(message("m1", kMe, proto::CT_P2P, "u-new", "新朋友", "你好呀"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return listRequests() == before + 1; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return order().size() == 2u; }));
  EXPECT_EQ(order(), (std::vector<std::string>{"u-new", "g-1"}));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return conversations::currentChat(*container_) != nullptr; }));
  EXPECT_EQ(conversations::currentChat(*container_)->chatId, "u-new");
  // The server's count, read as the row opened by itself; the push raised nothing locally.
  EXPECT_EQ(row("u-new")->unreadCount, 0);
  // The message still reaches that chat's list.
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].chatId, "u-new");
}

// A server that pushes 10,000 messages from 20 senders it neither lists nor describes
// (every user lookup fails): the pushes share the list loads and one lookup per sender.
TEST_F(PushMessageTest, AStrangerBurstSharesListLoadsAndUserLookups) {
  constexpr int kPushes = 10000;
  constexpr int kStrangers = 20;
  constexpr std::size_t kMaxListLoads = 3;  // one running, one queued, one started late
  auto& slots = conversations::chatSlots();
  slots.loadChatInfo = [](core::Container&, const std::string& chatId,
                          proto::ChatType) -> core::Task<void> {
    auto lookup = contacts::lookUpUser(chatId);
    co_await std::move(lookup);
  };
  service_.clearRequests();
  for (int i = 0; i < kPushes; ++i) {
    const std::string sender = "u-stranger-" + std::to_string(i % kStrangers);
    proto::WSMessage frame;
    frame.ParseFromString(standin::pushes::messageFrame(
        message("s" + std::to_string(i), sender, proto::CT_P2P, sender, "陌生人")));
    core::fireEvent(std::move(frame));
  }
  // Ten thousand pushes take a while in the sanitizer build beside the other tests.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        return service_.requestsTo("v1/user/get-user").size() ==
               static_cast<std::size_t>(kStrangers);
      },
      std::chrono::seconds(60)));
  testsupport::drainLoop();
  EXPECT_EQ(service_.requestsTo("v1/user/get-user").size(), static_cast<std::size_t>(kStrangers));
  EXPECT_LE(service_.requestsTo("v1/conversation/list").size(), kMaxListLoads);
  EXPECT_GE(service_.requestsTo("v1/conversation/list").size(), 1u);
  EXPECT_EQ(added_.size(), static_cast<std::size_t>(kPushes));  // every message still lands
}

// A push naming 200,000 users keeps a bounded list in its item; the mention still counts.
TEST_F(PushMessageTest, AHugeMentionListIsReadWholeAndKeptBounded) {
  auto m = message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮");
  for (int i = 0; i < 200000; ++i) m.at.push_back("u-" + std::to_string(i));
  m.at.push_back(kMe);
  fire(m);
  EXPECT_EQ(row("g-1")->isAt, 1);
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_LE(added_[0].item.content.at_size(), 1000);
  EXPECT_EQ(added_[0].item.content.at(0), "u-0");
}

TEST_F(PushMessageTest, PushAfterSignOutChangesNothing) {
  core::sessionToken.clear();
  ++core::sessionGeneration;
  fire(message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  EXPECT_EQ(row("g-1")->conversationContent, "旧消息");
  EXPECT_EQ(row("g-1")->unreadCount, 0);
  EXPECT_TRUE(added_.empty());
}

TEST_F(PushMessageTest, CancelledSubscriptionsHearNothing) {
  EXPECT_EQ(list().hub().subscriptionCount(), 11u);
  list().hub().cancelSubscriptions();
  fire(message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  EXPECT_EQ(row("g-1")->unreadCount, 0);
  EXPECT_TRUE(added_.empty());
}

}  // namespace
