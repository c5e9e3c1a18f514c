// The list's loads against the stand-in: reloads on gaps and stale pushes, merge or replace
// by total, the Device-Id header and the log line, and older pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/async/launch.h"
#include "tests/features/chat/paging/paging_test_env.h"

namespace {

using pagingtest::PagingTest;
using Ids = std::vector<std::string>;

// Builds a message as another member's push delivers it: on the left and with a sequence from the
// server, unlike the pending item further down, which is on the right and has none.
core::MessageItem pushed(const std::string& msgId, std::int64_t sequence) {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.position = "left";
  return m;
}

class ListLoadsTest : public PagingTest {};

// Each case starts from a list holding 1 to 10. Sequence 11 follows on and is inserted. 13 would
// leave 11 and 12 out, so the list asks for what comes after 10; an unknown 8 is not newer, so it
// asks from 7, one below the push, to get 8 again.
TEST_F(ListLoadsTest, APushThatLeavesAGapOrIsNotNewerReloadsBySequence) {
  struct Case {
    const char* name;
    std::int64_t sequence;
    std::string msgId;
    proto::ChatType chatType;
    proto::SenderType senderType;
    bool reloads;
    std::int64_t from = 0;
    proto::ChatType reloadType = proto::CT_UNKNOWN;
  };
  // The last two columns are the sequence and chat type expected in the reload request. In a
  // one-to-one chat the sender decides the type: a bot's push reloads as CT_BOT, a user's as
  // CT_P2P.
  const std::vector<Case> cases = {
      {"the next one", 11, "m11", proto::CT_GROUP, proto::SENDER_TYPE_USER, false},
      {"a gap in a group", 13, "m13", proto::CT_GROUP, proto::SENDER_TYPE_USER, true, 10,
       proto::CT_GROUP},
      {"an older unknown one", 8, "x8", proto::CT_GROUP, proto::SENDER_TYPE_USER, true, 7,
       proto::CT_GROUP},
      {"a bot in a one-to-one chat", 13, "m13", proto::CT_P2P, proto::SENDER_TYPE_BOT, true, 10,
       proto::CT_BOT},
      {"a user in a one-to-one chat", 13, "m13", proto::CT_P2P, proto::SENDER_TYPE_USER, true, 10,
       proto::CT_P2P},
      {"a gap without a chat type", 13, "m13", proto::CT_UNKNOWN, proto::SENDER_TYPE_USER, false},
  };
  server_->setNumberedHistory("c1", 13);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the list of the case before, so that its messages do not decide whether this push
    // leaves a gap.
    container_->discard(chat::messageListProvider);
    auto l = list("c1");
    std::vector<core::MessageItem> kept;
    for (std::int64_t s = 10; s >= 1; --s) kept.push_back(pushed("m" + std::to_string(s), s));
    l->applySequencePage(0, kept, 10);
    service_->clearRequests();

    l->addMessage(pushed(c.msgId, c.sequence), c.chatType, c.senderType);
    if (!c.reloads) {
      testsupport::drainLoop();
      EXPECT_TRUE(server_->bySeqRequests().empty());
      // Of the two cases without a reload only 11 is listed. The push of 13 without a chat type is
      // neither inserted nor fetched.
      EXPECT_EQ(l->containsMessage(c.msgId), c.sequence == 11);
      continue;
    }
    EXPECT_FALSE(l->containsMessage(c.msgId));  // the reload brings it, not the push
    // Both starting points end at 13 messages: from 10 the answer adds 11 to 13, and from 7 it
    // also repeats 8 to 10, which must merge without copies.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return l->messages().size() == 13; }));
    const auto requests = server_->bySeqRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].chatid(), "c1");
    EXPECT_EQ(requests[0].chattype(), c.reloadType);
    EXPECT_EQ(requests[0].sequence(), c.from);
    EXPECT_FALSE(requests[0].has_size() || requests[0].has_beforesize());
    EXPECT_EQ(l->messages().front()->msgId, "m13");
  }
}

// Every push into a list whose reload was still on its way sent a reload of its own: under
// a burst of pushes into many chats the HTTP queue grew faster than it drained.
TEST_F(ListLoadsTest, PushesDuringAReloadAskForOneMoreFromTheLowestSequence) {
  server_->setNumberedHistory("g1", 10);
  loadNewest("g1", proto::CT_GROUP);
  auto l = list();
  // The history grows only after the first load, so the list still ends at 10 when the pushes
  // arrive.
  server_->setNumberedHistory("g1", 20);
  service_->clearRequests();

  // 13 leaves a gap (a reload from 10); while that is on its way, 15 asks from 10 and an
  // unknown 8 from 7.
  l->addMessage(pushed("m13", 13), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  l->addMessage(pushed("m15", 15), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  l->addMessage(pushed("x8", 8), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return server_->bySeqRequests().size() >= 2; }));
  // The first reload, from 10, can already fill the list to 20, so the size alone does not show
  // that loading is over. Draining the loop afterwards gives a surplus third request the chance to
  // appear before the count is checked.
  testsupport::runLoopUntil([&] { return l->messages().size() == 20; });
  testsupport::drainLoop();
  const auto requests = server_->bySeqRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].sequence(), 10);
  EXPECT_EQ(requests[1].sequence(), 7);  // the lowest of the asks made meanwhile
  EXPECT_EQ(l->messages().size(), 20u);
  EXPECT_EQ(l->messages().front()->msgId, "m20");

  // Once both are back, the next gap sends a reload again.
  server_->setNumberedHistory("g1", 22);
  // The list now ends at 20, so 22 leaves 21 out. The total of three requests shows that the
  // finished reloads no longer hold back a new one.
  l->addMessage(pushed("m22", 22), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return l->messages().size() == 22; }));
  EXPECT_EQ(server_->bySeqRequests().size(), 3u);
}

// Gaps are measured from the last sequence the server gave, not from the guess on a message still
// being sent. Measured from the provisional 11, the pushed 11 would look like one that is not
// newer and start a reload.
TEST_F(ListLoadsTest, APendingItemsProvisionalSequenceStartsNoReload) {
  server_->setNumberedHistory("g1", 10);
  loadNewest("g1", proto::CT_GROUP);
  auto l = list();
  core::MessageItem mine;
  mine.msgId = "mine";
  mine.position = "right";
  l->addMessage(mine);
  ASSERT_EQ(l->lastSequence(), 11);  // provisional
  service_->clearRequests();

  // The server gives 11 to someone else's message (and 12 to the next) meanwhile.
  l->addMessage(pushed("m11", 11), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  l->addMessage(pushed("m12", 12), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  testsupport::drainLoop();
  EXPECT_TRUE(server_->bySeqRequests().empty());
  EXPECT_EQ(ids(l->messages()), (Ids{"mine", "m12", "m11", "m10", "m9", "m8", "m7", "m6", "m5",
                                     "m4", "m3", "m2", "m1"}));
  // The pending item stays on top by moving up: with 12 as the newest from the server, its
  // provisional sequence is now 13.
  EXPECT_EQ(l->messages().front()->sequence, 13);
  EXPECT_EQ(l->lastServerSequence(), 12);
}

// The answer's total decides between merging and replacing. When the page holds all that is newer,
// it joins the old messages; when it is shorter than the total, joining would leave a hole, so the
// page takes the list's place.
TEST_F(ListLoadsTest, OpeningAgainMergesAllOfTotalAndReplacesByAShortPage) {
  struct Case {
    const char* name;
    std::int64_t serverNewest;
    Ids front;
    std::size_t size;
  };
  // Both cases open with 1 to 50 and a page limit of 30. With 70 on the server, all 20 newer ones
  // fit and 50 + 20 gives 70. With 150, only 121 to 150 come back, and keeping the old ones would
  // hide that 51 to 120 are absent.
  const std::vector<Case> cases = {
      {"20 newer, total 20", 70, {"m70", "m69"}, 70},
      {"100 newer, 30 of them answered", 150, {"m150", "m149"}, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container_->discard(chat::messageListProvider);
    server_->setNumberedHistory("g1", 50);
    server_->setPageSize(50);
    loadNewest("g1", proto::CT_GROUP);
    // The limit drops after the first load: 50 lets the whole starting history in, 30 makes the
    // second case's answer short.
    server_->setPageSize(30);
    server_->setNumberedHistory("g1", c.serverNewest);
    service_->clearRequests();
    // Cleared so that the log line looked for below can only come from the second fetch.
    log_.clear();

    auto l = list();
    core::blockOn(l->fetchMessagesBySequence(proto::CT_GROUP, "g1", l->lastServerSequence()));
    EXPECT_EQ(l->messages().size(), c.size);
    const Ids shown = ids(l->messages());
    EXPECT_EQ(Ids(shown.begin(), shown.begin() + 2), c.front);
    EXPECT_EQ(l->messages().back()->msgId, c.size == 30 ? "m121" : "m1");
    // Sorted newest first, without copies.
    EXPECT_TRUE(
        std::is_sorted(l->messages().begin(), l->messages().end(),
                       [](const auto& a, const auto& b) { return a->sequence > b->sequence; }));

    const auto requests = service_->requestsTo("v1/msg/list-message-by-seq");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("device-id"), pagingtest::kDeviceId);
    EXPECT_EQ(requests[0].header("content-type"), "application/x-protobuf");
    EXPECT_NE(
        std::find(log_.begin(), log_.end(), "通过序列号获取消息，sequence: 50, conversationId: g1"),
        log_.end());
  }
}

// An awaited load passes its failure on to the caller, and the list must not be emptied or partly
// changed before that happens.
TEST_F(ListLoadsTest, AFailedLoadLeavesTheListAsItWas) {
  server_->setNumberedHistory("g1", 40);
  loadNewest("g1", proto::CT_GROUP);
  auto l = list();
  const chat::MessageList before = l->messages();
  server_->setFailing(true);
  EXPECT_ANY_THROW(core::blockOn(l->fetchMessagesBySequence(proto::CT_GROUP, "g1", 0)));
  EXPECT_ANY_THROW(core::blockOn(l->loadOlderMessages(proto::CT_GROUP, "g1")));
  EXPECT_ANY_THROW(core::blockOn(l->loadMessagesAround(proto::CT_GROUP, "g1", 5, "")));
  EXPECT_EQ(ids(l->messages()), ids(before));
  // Started without waiting: the failure is only logged.
  l->loadMessagesBySequence(proto::CT_GROUP, "g1", 0);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/msg/list-message-by-seq").size() == 3; }));
  // Having the request recorded does not mean its failure was handled; draining lets that finish
  // before the list is compared.
  testsupport::drainLoop();
  EXPECT_EQ(ids(l->messages()), ids(before));
}

// The first page holds 100 down to 71. The older page is asked for by the msgId of the last item,
// m71, and brings 70 down to 41, which go behind the 30 already there.
TEST_F(ListLoadsTest, AnOlderPageIsAppendedAndNeedsAnOldestMsgId) {
  server_->setNumberedHistory("g1", 100);
  loadNewest("g1", proto::CT_GROUP);
  auto l = list();
  core::blockOn(l->loadOlderMessages(proto::CT_GROUP, "g1"));
  ASSERT_EQ(l->messages().size(), 60u);
  EXPECT_EQ(l->messages()[30]->msgId, "m70");
  EXPECT_EQ(l->messages().back()->msgId, "m41");
  const auto older = server_->olderRequests();
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].previousmsgid(), "m71");
  EXPECT_EQ(older[0].size(), 30);
  EXPECT_EQ(older[0].chattype(), proto::CT_GROUP);

  // No request for an empty list or an oldest item without a msgId.
  auto empty = list("u9");
  core::blockOn(empty->loadOlderMessages(proto::CT_P2P, "u9"));
  auto noId = list("u8");
  core::MessageItem anonymous;
  anonymous.sequence = 3;
  // The only item has a sequence but an empty msgId, so the list is not empty and yet has nothing
  // to name as the previous message.
  noId->applySequencePage(0, {anonymous}, 1);
  core::blockOn(noId->loadOlderMessages(proto::CT_P2P, "u8"));
  // Still the one request from g1: both calls returned without asking the server.
  EXPECT_EQ(server_->olderRequests().size(), 1u);
}

}  // namespace
