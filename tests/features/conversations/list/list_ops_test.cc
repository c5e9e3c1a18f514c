// The operations that change the rows: moves, the last message, unread counts and
// mentions, mute, marking the open chat read, and bringing a chat to the top.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/features/conversations/list/conversation_test_env.h"

namespace {

using convtest::conversationEntry;
using convtest::ConversationRow;
using convtest::ConversationRows;
using convtest::ConversationTest;
using convtest::PublishCounter;
using Ids = std::vector<std::string>;

// Runs the list's row operations against three loaded chats, in the order u1, g1, b1, and checks
// what each one leaves behind. A test calls an operation by chat id or position, then compares the
// order of ids, the fields of the affected row and the number of publishes. Rows are shared
// objects, so a row taken before a call can show a change made later. Counters are created after
// the setup steps of a test, because only the operation under test should be counted. Operations
// that reach the server finish on the event loop, which the test has to run before it checks them.
class ListOpsTest : public ConversationTest {
 protected:
  void SetUp() override {
    ConversationTest::SetUp();
    loadList(threeChats());
  }
  // Looks the row up again on every call, so a test sees the current one after a move or reload.
  // The result is null when the lookup finds no matching row.
  ConversationRow row(const std::string& chatId) { return list()->findRow(chatId); }
};

TEST_F(ListOpsTest, MovingARowToTheTop) {
  struct Case {
    int position;
    Ids order;
    int publishes;
  };
  // Three rows occupy positions 0 to 2, so 3 is just past the end and -1 lies before the start;
  // both are ignored, and 0 is already the top. Only position 2 changes anything: b1 goes to the
  // front while u1 and g1 keep their order behind it.
  const std::vector<Case> cases = {
      {0, {"u1", "g1", "b1"}, 0},
      {3, {"u1", "g1", "b1"}, 0},
      {-1, {"u1", "g1", "b1"}, 0},
      {2, {"b1", "u1", "g1"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    // Each case starts from the served order again. The counter is made after the reload, so it
    // sees only the move.
    reload();
    PublishCounter publishes(*list());
    list()->moveConversationToTop(c.position);
    EXPECT_EQ(ids(list()->rows()), c.order);
    EXPECT_EQ(publishes.count, c.publishes);
    // The positions found by id have to follow the move: after the last case b1 is at 0, u1 at 1
    // and g1 at 2.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list()->indexOfConversation(c.order[i]), i);
  }
  EXPECT_EQ(list()->indexOfConversation("nobody"), -1);
}

// Loading renews the map from chat id to position before the loaded rows replace the full list.
// Until then a mapped position can hold a different chat, so a lookup must treat a row with
// another id as not found.
TEST_F(ListOpsTest, ALoadThatIsNotInstalledYetNeverPointsAtAnotherRow) {
  server_->setConversations({conversationEntry("b1", proto::CT_BOT, "天气助手"),
                             conversationEntry("u1", proto::CT_P2P, "张三")});
  const ConversationRows loaded = core::blockOn(list()->loadConversations());
  ASSERT_EQ(ids(loaded), (Ids{"b1", "u1"}));
  ASSERT_EQ(ids(list()->rows()), (Ids{"u1", "g1", "b1"})) << "the full list is not touched";

  // The map already describes the loaded rows: b1 maps to 0, where u1 still stands.
  EXPECT_EQ(list()->indexOfConversation("b1"), -1);
  // g1 still stands in the full list but is not among the loaded rows, so it cannot be found by id
  // either.
  EXPECT_EQ(list()->indexOfConversation("g1"), -1);
  // Following the map blindly would raise the count of the row at 0, taking u1 from 3 to 4. The
  // lookup of u1 fails as well, since its loaded position 1 still holds g1.
  list()->incrementUnread("b1");
  EXPECT_EQ(row("u1"), nullptr);
  EXPECT_EQ(list()->rows()[0]->unreadCount, 3) << "u1 untouched";
}

TEST_F(ListOpsTest, TheLastMessageMovesItsRowUpAndPublishesOnce) {
  PublishCounter publishes(*list());
  // The stamp is checked against a clock reading on either side of the call, so the test holds
  // even if the second changes in between.
  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  list()->updateLastMessage("b1", "多云", false);
  EXPECT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));
  EXPECT_EQ(row("b1")->conversationContent, "多云");
  EXPECT_GE(row("b1")->msgTime, before);
  EXPECT_LE(row("b1")->msgTime, static_cast<std::int64_t>(std::time(nullptr)));
  EXPECT_EQ(row("b1")->isAt, 0);
  EXPECT_EQ(publishes.count, 1);
  EXPECT_EQ(ids(publishes.last), (Ids{"b1", "u1", "g1"}));

  // Already at the top: the new preview is still published.
  list()->updateLastMessage("b1", "小雨", false);
  EXPECT_EQ(publishes.count, 2);
  EXPECT_EQ(publishes.last[0]->conversationContent, "小雨");

  // A chat without a row gets none.
  list()->updateLastMessage("u404", "?", true, mention(1));
  EXPECT_EQ(publishes.count, 2);
  EXPECT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));
  EXPECT_EQ(list()->indexOfConversation("u404"), -1);
}

// The same call files a mention in one of two places, depending on whether its chat is open. Each
// later check also looks at the other place, to show that the record was not stored twice.
TEST_F(ListOpsTest, MentionsGoToTheRowOrToTheOpenChat) {
  // Not open: the row keeps the record and its mark, which a later message does not clear.
  list()->updateLastMessage("g1", "李四: @我 看下", true, mention(7));
  EXPECT_EQ(row("g1")->isAt, 1);
  ASSERT_EQ(row("g1")->atRecords.size(), 1u);
  EXPECT_EQ(row("g1")->atRecords[0].sequence(), 7);
  list()->updateLastMessage("g1", "王五: 好的", false);
  EXPECT_EQ(row("g1")->isAt, 1);
  EXPECT_TRUE(openMentions().empty());

  // Open: the record joins the open chat's chips, the row's list stays as it is.
  current()->openChat(row("u1"));
  list()->updateLastMessage("u1", "@我", true, mention(9));
  ASSERT_EQ(openMentions().size(), 1u);
  EXPECT_EQ(openMentions()[0].sequence(), 9);
  EXPECT_TRUE(row("u1")->atRecords.empty());
  EXPECT_EQ(row("g1")->atRecords.size(), 1u);
}

// The mark depends on the records that remain: with 7 and 8 stored, removing 7 leaves one record
// and isAt at 1, and removing 8 empties the list and sets isAt to 0. Each removal publishes once,
// and one for an unlisted chat publishes nothing.
TEST_F(ListOpsTest, ARecalledMentionClearsTheMarkWithItsLastRecord) {
  list()->updateLastMessage("g1", "a", true, mention(7));
  list()->updateLastMessage("g1", "b", true, mention(8));
  PublishCounter publishes(*list());

  list()->removeAtRecord(7, "g1");
  ASSERT_EQ(row("g1")->atRecords.size(), 1u);
  EXPECT_EQ(row("g1")->atRecords[0].sequence(), 8);
  EXPECT_EQ(row("g1")->isAt, 1) << "one of two recalled";
  list()->removeAtRecord(8, "g1");
  EXPECT_TRUE(row("g1")->atRecords.empty());
  EXPECT_EQ(row("g1")->isAt, 0) << "the only one recalled";
  EXPECT_EQ(publishes.count, 2);

  list()->removeAtRecord(8, "u404");
  EXPECT_EQ(publishes.count, 2);
}

// With the chat open both records are chips, and the recall picks its chip by sequence: 7 goes, 8
// stays.
TEST_F(ListOpsTest, ARecallInTheOpenChatRemovesOnlyItsChip) {
  current()->openChat(row("g1"));
  list()->updateLastMessage("g1", "a", true, mention(7, "李四"));
  list()->updateLastMessage("g1", "b", true, mention(8, "王五"));
  ASSERT_EQ(openMentions().size(), 2u);

  list()->removeAtRecord(7, "g1");
  ASSERT_EQ(openMentions().size(), 1u);
  EXPECT_EQ(openMentions()[0].sourcenickname(), "王五");
}

TEST_F(ListOpsTest, MutingCopiesTheListAndSkipsUnlistedChats) {
  PublishCounter publishes(*list());
  list()->setConversationNoNotify("u404", 1);
  EXPECT_EQ(publishes.count, 0);

  // This keeps the row objects as they were listed before the call. Comparing it with the later
  // state checks identity and order, so it still matches although noNotify has changed on g1.
  const ConversationRows before = list()->state();
  list()->setConversationNoNotify("g1", 1);
  EXPECT_EQ(publishes.count, 1);
  EXPECT_EQ(row("g1")->noNotify, 1);
  EXPECT_EQ(list()->state(), before) << "the same row objects, in order";
}

// The open chat and the list share one row object. Replacing the row instead of changing it would
// leave the open chat with the old name, avatar and count, so the test reads the results through a
// pointer taken beforehand.
TEST_F(ListOpsTest, FieldUpdatesChangeTheRowInPlace) {
  ConversationRow g1 = row("g1");
  current()->openChat(g1);
  PublishCounter publishes(*list());
  list()->incrementUnread("g1");
  list()->renameConversation("g1", "设计组");
  list()->updateConversationAvatar("g1", "https://cdn.example/g.png");
  list()->markConversationRecalled("u1");
  list()->markConversationEdited("b1");
  list()->incrementUnread("u404");
  list()->renameConversation("u404", "x");
  // Five updates hit listed chats and publish once each; the two for u404 add nothing.
  EXPECT_EQ(publishes.count, 5);
  EXPECT_EQ(g1->unreadCount, 1);
  EXPECT_EQ(g1->conversationName, "设计组");
  EXPECT_EQ(g1->avatarUrl, "https://cdn.example/g.png");
  EXPECT_EQ(row("u1")->conversationContent, "你撤回了一条消息");
  EXPECT_EQ(row("b1")->conversationContent, "你编辑了一条消息");
  // The open chat is the same object.
  EXPECT_EQ(conversations::currentChat(*container_), g1);
}

TEST_F(ListOpsTest, MarkingTheOpenChatRead) {
  PublishCounter publishes(*list());
  list()->markCurrentChatRead();
  EXPECT_EQ(publishes.count, 0) << "no chat open";

  struct Case {
    const char* chatId;
    bool dismissed;
  };
  // u1 has unread messages and needs a dismissal request, while g1 has only its mention mark. Both
  // must be cleared and published.
  for (const Case& c : {Case{"u1", true}, Case{"g1", false}}) {
    SCOPED_TRACE(c.chatId);
    ConversationRow r = row(c.chatId);
    current()->openChat(r);
    // Opening read the row; a reload while it is open brings the server's counts again.
    EXPECT_EQ(r->unreadCount, 0);
    // Set by hand after opening, because opening has already brought the count to 0.
    r->unreadCount = c.dismissed ? 3 : 0;
    r->isAt = 1;
    const auto before = server_->dismissals().size();
    const int published = publishes.count;
    list()->markCurrentChatRead();
    EXPECT_EQ(r->unreadCount, 0);
    EXPECT_EQ(r->isAt, 0);
    EXPECT_EQ(publishes.count, published + 1);
    if (c.dismissed) {
      // The request goes out asynchronously, so the loop runs until the service has recorded it.
      ASSERT_TRUE(
          testsupport::runLoopUntil([&] { return server_->dismissals().size() == before + 1; }));
      EXPECT_EQ(server_->dismissals().back(), c.chatId);
    } else {
      // Pending work has to finish first, or a request sent late would go unnoticed.
      testsupport::drainLoop();
      EXPECT_EQ(server_->dismissals().size(), before) << "nothing unread to dismiss";
    }
  }
}

TEST_F(ListOpsTest, BringingAChatToTheTop) {
  // Listed: moved, and the open chat highlighted.
  current()->openChat(row("u1"));
  list()->bringConversationToTop("b1");
  EXPECT_EQ(ids(list()->rows()), (Ids{"b1", "u1", "g1"}));
  // The highlight belongs to the open chat, not to the row that was moved.
  EXPECT_EQ(selected(), "u1");

  // Not listed: the list reloads and its first row opens.
  server_->setConversations({conversationEntry("u9", proto::CT_P2P, "新朋友"),
                             conversationEntry("u1", proto::CT_P2P, "张三")});
  list()->bringConversationToTop("u9");
  // The reload runs on the loop. The first opening is u1 above, the second is u9 once the new rows
  // are in.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return opened_.size() == 2; }));
  EXPECT_EQ(ids(list()->rows()), (Ids{"u9", "u1"}));
  EXPECT_EQ(conversations::currentChat(*container_)->chatId, "u9");
}

TEST_F(ListOpsTest, APushForAnUnlistedChatOpensTheFirstRowOnlyWhenNoneIsOpen) {
  struct Case {
    const char* name;
    bool chatOpen;
    const char* openAfter;
    const char* selectedAfter;
  };
  for (const Case& c : {Case{"none open", false, "u9", "u9"}, Case{"one open", true, "u1", "u1"}}) {
    SCOPED_TRACE(c.name);
    // The first case leaves u9 open and selected; dropping both states lets the next case start
    // without a chat.
    container_->discard(conversations::currentChatProvider);
    container_->discard(conversations::selectedChatIdProvider);
    // The previous case left the service answering only u9, so the three chats are served again to
    // give openChat a row for u1.
    server_->setConversations(threeChats());
    reload();
    if (c.chatOpen) current()->openChat(row("u1"));
    server_->setConversations({conversationEntry("u9", proto::CT_P2P, "新朋友")});
    PublishCounter publishes(*list());
    list()->bringPushedConversationToTop("u9");
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return publishes.count == 1; }));
    EXPECT_EQ(ids(list()->rows()), Ids{"u9"});
    // An open u1 stays open and selected even though the new list no longer contains it.
    EXPECT_EQ(conversations::currentChat(*container_)->chatId, c.openAfter);
    EXPECT_EQ(selected(), c.selectedAfter);
  }
}

TEST_F(ListOpsTest, ReloadingAndOpeningTheFirstJumpsAnAttachedChatListToTheNewest) {
  struct Case {
    bool attached;
    int jumps;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.attached);
    int jumps = 0;
    auto& slots = conversations::chatSlots();
    // The jump may be requested only while the chat list reports itself attached, so the two cases
    // expect 0 and 1 jumps.
    slots.chatScrollAttached = [&](core::Container&) { return c.attached; };
    slots.jumpChatListToNewest = [&](core::Container&) { ++jumps; };
    // Another chat is opened first, so that u9 being current afterwards can only come from the
    // reload.
    current()->openChat(row("b1"));
    server_->setConversations({conversationEntry("u9", proto::CT_P2P, "新朋友"),
                               conversationEntry("u1", proto::CT_P2P, "张三")});

    core::blockOn(list()->reloadAndOpenFirstConversation());
    EXPECT_EQ(ids(list()->rows()), (Ids{"u9", "u1"}));
    EXPECT_EQ(conversations::currentChat(*container_)->chatId, "u9");
    EXPECT_EQ(selected(), "u9");
    EXPECT_EQ(jumps, c.jumps);
    // Puts b1 back in the list for the next case to open.
    server_->setConversations(threeChats());
    reload();
  }
}

}  // namespace
