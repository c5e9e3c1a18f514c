// The message list's own rules, without the network: order, local items, pages that merge or
// replace, held-aside items, edits, recalls and stream chunks. (Loads that reach the service
// are in the paging tests.)
#include "features/chat/message_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/push/push_records.h"
#include "core/state/container.h"

namespace {

using chat::MessageList;
using chat::MessageListNotifier;
using Ids = std::vector<std::string>;
using Seqs = std::vector<std::int64_t>;

// Feeds pages, pushes and local items to the notifier by hand and compares msgIds and sequences,
// which show order and numbering at a glance. Messages come from this helper or from page, which
// counts downwards because lists run newest first. The way an item is added decides its treatment:
// without a chat type it is local and gets its number from the list, with one it is a push and
// keeps its own. Cases that need a clean list discard the provider first, as the container
// otherwise hands back the same notifier for a chat.
core::MessageItem item(const std::string& msgId, std::int64_t sequence, std::string text = "") {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.contentType = proto::CONTENT_TYPE_TEXT;
  m.content.set_text(text.empty() ? "消息" + msgId : text);
  m.position = "left";
  return m;
}

// Items newest first for sequences hi..lo, msgIds "m<seq>".
std::vector<core::MessageItem> page(std::int64_t hi, std::int64_t lo) {
  std::vector<core::MessageItem> out;
  // With hi below lo the loop does not run and the page is empty; page(3, 1) gives m3, m2, m1.
  for (std::int64_t s = hi; s >= lo; --s) out.push_back(item("m" + std::to_string(s), s));
  return out;
}

Ids ids(const MessageList& list) {
  Ids out;
  for (const auto& m : list) out.push_back(m->msgId);
  return out;
}
Seqs seqs(const MessageList& list) {
  Seqs out;
  for (const auto& m : list) out.push_back(m->sequence);
  return out;
}

class MessageListTest : public ::testing::Test {
 protected:
  std::shared_ptr<MessageListNotifier> list(const std::string& chatId = "g1") {
    return container_.get(chat::messageListProvider, chatId);
  }
  // A local message that failed to send, as the send path leaves it.
  void failLocal(MessageListNotifier& l, const std::string& msgId) {
    // Works on a copy and hands it back through replaceMessage, because lists published earlier
    // share the records and must not change.
    core::MessageItem failed = *l.findMessage(msgId);
    failed.sendStatus = core::MessageSendStatus::fail;
    failed.failInfo = core::SendFailInfo{};
    l.replaceMessage(failed);
  }
  void countPublishes(MessageListNotifier& l) {
    // Listening does not report the list as it stands: the first push after this call brings the
    // count to 1.
    sub_ = l.listen([this](const MessageList& m) {
      ++publishes_;
      last_ = m;
    });
  }

  core::Container container_;
  core::Subscription sub_;
  int publishes_ = 0;
  MessageList last_;
};

TEST_F(MessageListTest, LocalMessagesAreNumberedOneAboveTheNewest) {
  auto l = list();
  // Sequence 0 is a placeholder. An empty list gives 1, and the next local item gets 2.
  l->addMessage(item("a", 0));
  EXPECT_EQ(seqs(l->messages()), (Seqs{1}));
  l->addMessage(item("b", 0));
  // The later local item stands in front, as with any newer message.
  EXPECT_EQ(ids(l->messages()), (Ids{"b", "a"}));
  EXPECT_EQ(seqs(l->messages()), (Seqs{2, 1}));
  EXPECT_EQ(l->lastSequence(), 2);
  // Neither number came from the server.
  EXPECT_EQ(l->lastServerSequence(), 0);
}

TEST_F(MessageListTest, TheNextSequenceGoesOnTopAndAKeptMsgIdIsIgnored) {
  auto l = list();
  l->applySequencePage(0, page(10, 1), 10);
  countPublishes(*l);
  // Passing the chat type marks this as a push, so it keeps its sequence of 11, one above the
  // newest kept.
  l->addMessage(item("m11", 11), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  EXPECT_EQ(seqs(l->messages()), (Seqs{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(publishes_, 1);

  // A msgId already kept is dropped whatever its sequence, and nothing is published.
  for (std::int64_t s : {12, 11, 5, 0}) {
    // The four sequences are the next one, the present newest, one from the middle and the local
    // placeholder, so no branch on the sequence may come before the check of the msgId.
    l->addMessage(item("m3", s), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  }
  EXPECT_EQ(publishes_, 1);
  EXPECT_EQ(l->messages().size(), 11u);
  EXPECT_TRUE(l->containsMessage("m11"));
  EXPECT_EQ(l->findMessage("m11")->sequence, 11);
  EXPECT_EQ(l->findMessage("nope"), nullptr);
}

TEST_F(MessageListTest, APushIntoAnUnsortedOrCopyHoldingListSortsAndDropsCopies) {
  auto l = list();
  l->applySequencePage(0, page(10, 9), 2);
  // An older page joins without a check, so it may bring a copy and any order.
  l->applyOlderPage({item("m5", 5), item("m10", 10), item("m8", 8)});
  // The page is put at the end as it came, so m10 is there twice and m8 stands behind the older
  // m5.
  EXPECT_EQ(ids(l->messages()), (Ids{"m10", "m9", "m5", "m10", "m8"}));
  // The push is next in sequence and would normally just go on top; here the whole list is put in
  // order and the second m10 goes.
  l->addMessage(item("m11", 11), proto::CT_GROUP);
  EXPECT_EQ(ids(l->messages()), (Ids{"m11", "m10", "m9", "m8", "m5"}));
}

TEST_F(MessageListTest, PublishedListsStayAsTheyWereWhenTheListGrows) {
  auto l = list();
  l->applySequencePage(0, page(3, 1), 3);
  // A copy of the list as published, which later growth must not reach even where the storage is
  // shared.
  const MessageList before = l->messages();
  l->addMessage(item("m4", 4), proto::CT_GROUP);
  const MessageList after4 = l->messages();
  l->addMessage(item("local", 0));
  EXPECT_EQ(ids(before), (Ids{"m3", "m2", "m1"}));
  EXPECT_EQ(ids(after4), (Ids{"m4", "m3", "m2", "m1"}));
  EXPECT_EQ(ids(l->messages()), (Ids{"local", "m4", "m3", "m2", "m1"}));
  // An older list grown from its own storage gives a branch that the others do not see.
  const MessageList branch = before.withNewest(after4.front());
  EXPECT_EQ(ids(branch), (Ids{"m4", "m3", "m2", "m1"}));
  EXPECT_EQ(ids(l->messages()), (Ids{"local", "m4", "m3", "m2", "m1"}));
  // The view is a random-access range for the standard algorithms.
  const MessageList& now = l->messages();
  const std::vector<chat::MessageRef> oldestFirst(std::make_reverse_iterator(now.end()),
                                                  std::make_reverse_iterator(now.begin()));
  EXPECT_EQ(oldestFirst.front(), now.back());
  // The list runs downwards, so the comparison is turned round. The sequences are 5, 4, 3, 2, 1,
  // and the first that is not above 2 stands at index 3.
  EXPECT_EQ(
      std::lower_bound(now.begin(), now.end(), 2,
                       [](const chat::MessageRef& m, std::int64_t s) { return m->sequence > s; }) -
          now.begin(),
      3);
}

TEST_F(MessageListTest, ABySequencePageMergesOnlyWhenItHoldsTheWholeTotal) {
  struct Case {
    const char* name;
    std::int64_t from;
    std::int64_t total;
    Ids shown;
  };
  // Kept: m12..m8; fetched: m14, m13, m12', m11', m10' (the primes are the fetched copies).
  const std::vector<Case> cases = {
      {"all of total, merged and sorted", 10, 5, {"m14", "m13", "m12", "m11", "m10", "m9", "m8"}},
      {"short of total, replaced", 10, 40, {"m14", "m13", "m12", "m11", "m10"}},
      {"from 0, replaced as received", 0, 5, {"m14", "m13", "m12", "m11", "m10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a notifier with no history.
    container_.discard(chat::messageListProvider);
    auto l = list();
    // A page from 0 replaces whatever is there, which makes it the usual way to set up a known
    // list.
    l->applySequencePage(0, page(12, 8), 5);
    auto fetched = page(14, 10);
    for (auto& m : fetched) m.content.set_text("新的");
    // Five messages are fetched. With a total of 5 they are everything, so the older m9 and m8
    // stay; with 40 there may be a gap below them, so the kept ones go. From 0 the total makes no
    // difference.
    l->applySequencePage(c.from, fetched, c.total);
    EXPECT_EQ(ids(l->messages()), c.shown);
    // Where both sides hold a message, the fetched copy wins.
    EXPECT_EQ(l->findMessage("m12")->content.text(), "新的");
  }
  // Received order is kept on a replace, sorted order on a merge.
  auto l = list("u1");
  l->applySequencePage(0, {item("m2", 2), item("m3", 3)}, 2);
  EXPECT_EQ(ids(l->messages()), (Ids{"m2", "m3"}));
  // One message out of a total of one is the whole answer, so it merges, and the list that was
  // oldest first comes out sorted.
  l->applySequencePage(3, {item("m4", 4)}, 1);
  EXPECT_EQ(ids(l->messages()), (Ids{"m4", "m3", "m2"}));
}

TEST_F(MessageListTest, UnsentLocalItemsStayOnTopOfEveryReplacedPage) {
  auto l = list();
  l->applySequencePage(0, page(10, 1), 10);
  l->addMessage(item("failed", 0));
  failLocal(*l, "failed");
  l->addMessage(item("pending", 0));
  l->addMessage(item("sent", 0));
  core::MessageItem sent = *l->findMessage("sent");
  sent.sendStatus = core::MessageSendStatus::success;
  sent.sequence = 11;
  l->replaceMessage(sent);
  // Replacing a record leaves it where it was: "sent" stays on top although its sequence is now
  // 11, below that of "pending".
  ASSERT_EQ(ids(l->messages()), (Ids{"sent", "pending", "failed", "m10", "m9", "m8", "m7", "m6",
                                     "m5", "m4", "m3", "m2", "m1"}));

  struct Case {
    const char* name;
    std::int64_t from;
    std::int64_t total;
  };
  for (const Case& c : {Case{"from 0", 0, 3}, Case{"short of total", 10, 50}}) {
    SCOPED_TRACE(c.name);
    // "sent" goes with the old page because it was delivered and is no longer a local item. The
    // second round starts from what the first one left.
    l->applySequencePage(c.from, page(40, 38), c.total);
    EXPECT_EQ(ids(l->messages()), (Ids{"pending", "failed", "m40", "m39", "m38"}));
    // The local items are numbered again above the new page, in their old order: 41 for "failed"
    // and 42 for "pending" over m40.
    EXPECT_EQ(seqs(l->messages()), (Seqs{42, 41, 40, 39, 38}));
    const auto failed = l->findMessage("failed");
    EXPECT_EQ(failed->sendStatus, core::MessageSendStatus::fail);
    EXPECT_TRUE(failed->failInfo.has_value());
    // Numbers given to local items do not count as the server's.
    EXPECT_EQ(l->lastServerSequence(), 40);
  }
  // A local item the server now lists is delivered: the listed copy replaces it.
  auto delivered = page(42, 41);
  // Gives the copy with sequence 41 the msgId of the local item, as if the server had received it
  // after all.
  delivered[1].msgId = "failed";
  l->applySequencePage(0, delivered, 2);
  EXPECT_EQ(ids(l->messages()), (Ids{"pending", "m42", "failed"}));
  // "pending" moves up to 43, since 42 now belongs to a message from the server.
  EXPECT_EQ(seqs(l->messages()), (Seqs{43, 42, 41}));
  // The listed copy has no send status, so the mark of failure is gone with the local record.
  EXPECT_FALSE(l->findMessage("failed")->sendStatus.has_value());
}

TEST_F(MessageListTest, ALocatedWindowHoldsLocalItemsAsideUntilTheNewestEnd) {
  struct Case {
    const char* name;
    std::function<void(MessageListNotifier&)> backToNewest;
  };
  const std::vector<Case> cases = {
      {"the newest page by sequence",
       [](MessageListNotifier& l) { l.applySequencePage(0, page(60, 58), 3); }},
      {"an empty newer page", [](MessageListNotifier& l) { l.applyNewerPage({}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container_.discard(chat::messageListProvider);
    auto l = list();
    l->applySequencePage(0, page(50, 48), 3);
    l->addMessage(item("failed", 0));
    failLocal(*l, "failed");

    // Jumps to an older stretch of the chat, where an unsent item on top would look as if it
    // followed m30.
    l->applyAroundPage(page(30, 20));
    EXPECT_EQ(l->messages().size(), 11u);
    EXPECT_EQ(l->messages().front()->msgId, "m30");
    EXPECT_EQ(l->heldAsideCount(), 1u);
    // Still reachable for the send path and the de-duplication of pushes.
    EXPECT_TRUE(l->containsMessage("failed"));
    ASSERT_NE(l->findMessage("failed"), nullptr);
    // A newer page inside the window brings nothing back yet.
    EXPECT_TRUE(l->applyNewerPage(page(32, 31)));
    EXPECT_EQ(l->heldAsideCount(), 1u);
    EXPECT_EQ(l->messages().front()->msgId, "m32");

    c.backToNewest(*l);
    // Reaching the newest end by either way brings the item back.
    EXPECT_EQ(l->heldAsideCount(), 0u);
    const auto& top = l->messages().front();
    EXPECT_EQ(top->msgId, "failed");
    // Numbered for the list it returns to: 61 above m60 in the first case, 33 above m32 in the
    // second.
    EXPECT_EQ(top->sequence, l->messages()[1]->sequence + 1);
    EXPECT_EQ(top->sendStatus, core::MessageSendStatus::fail);
    EXPECT_TRUE(top->failInfo.has_value());
  }
}

TEST_F(MessageListTest, OlderAndNewerPagesJoinAtTheirEnds) {
  auto l = list();
  l->applySequencePage(0, page(20, 18), 3);
  // Follows on directly below 18, so the list stays in order without sorting.
  l->applyOlderPage(page(17, 15));
  EXPECT_EQ(seqs(l->messages()), (Seqs{20, 19, 18, 17, 16, 15}));
  // Newer: in front, copies dropped (first wins), no sort.
  EXPECT_TRUE(l->applyNewerPage({item("m22", 22), item("m21", 21), item("m20", 20, "新")}));
  EXPECT_EQ(seqs(l->messages()), (Seqs{22, 21, 20, 19, 18, 17, 16, 15}));
  // The page goes in front and the first copy wins, so m20 takes the text that was just fetched.
  EXPECT_EQ(l->findMessage("m20")->content.text(), "新");
  // False tells the caller that there is nothing newer to fetch.
  EXPECT_FALSE(l->applyNewerPage({}));
}

TEST_F(MessageListTest, AnEditRewritesTheQuotesOfItsReplies) {
  struct Case {
    const char* name;
    proto::ContentType type;
    std::string quote;
    std::string rewritten;
  };
  const std::vector<Case> cases = {
      {"HTML", proto::CONTENT_TYPE_HTML, "李明: 原来的话", "李明: HTML消息"},
      {"text", proto::CONTENT_TYPE_TEXT, "李明: 原来的话", "李明: 改过的话"},
      {"first colon only", proto::CONTENT_TYPE_TEXT, "李明: 时间 10:30", "李明: 改过的话"},
      {"no colon", proto::CONTENT_TYPE_TEXT, "原来的话", "原来的话"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container_.discard(chat::messageListProvider);
    auto l = list();
    auto reply = item("b", 3);
    // The parent id is what ties the reply to the edited message; "other" has none and must be
    // left alone.
    reply.parentId = "a";
    reply.content.set_parent(c.quote);
    l->applySequencePage(0, {reply, item("other", 2), item("a", 1, "原来的话")}, 3);
    const auto untouched = l->findMessage("other");

    core::MessageEdit edit;
    edit.msgId = "a";
    edit.chatId = "g1";
    edit.contentType = c.type;
    edit.content.set_text("改过的话");
    l->applyEdit(edit);

    const auto a = l->findMessage("a");
    EXPECT_EQ(a->content.text(), "改过的话");
    EXPECT_EQ(a->contentType, c.type);
    EXPECT_NE(a->editTime, 0);
    // What stands before the first colon is kept as the sender and the rest is replaced, so "李明:
    // 时间 10:30" is cut after the name and not inside the time. An HTML edit puts a fixed label
    // there, and a quote without a colon stays as it is.
    EXPECT_EQ(l->findMessage("b")->content.parent(), c.rewritten);
    EXPECT_EQ(l->findMessage("other"), untouched);  // unchanged items are the same records
    EXPECT_EQ(ids(l->messages()), (Ids{"b", "other", "a"}));
  }
}

TEST_F(MessageListTest, ARecallMarksTheMessageAndBlanksTheQuotesOfItsReplies) {
  auto l = list();
  auto reply = item("b", 2);
  reply.parentId = "a";
  reply.content.set_parent("王芳: [图片]");
  reply.content.set_parentimgurl("https://cdn/x.png");
  reply.content.set_parentimgname("x.png");
  reply.content.set_parentvideourl("https://cdn/v.mp4");
  reply.content.set_parentvideoduration(12);
  l->applySequencePage(0, {reply, item("a", 1)}, 2);
  l->applyRecall("a", 1700000123);
  // The field holds the time of the recall, with 0 for a message that was not recalled.
  EXPECT_EQ(l->findMessage("a")->isRecall, 1700000123);
  const proto::Content& quote = l->findMessage("b")->content;
  // The whole quote is replaced, sender included, unlike after an edit.
  EXPECT_EQ(quote.parent(), "已撤回消息");
  EXPECT_EQ(quote.parentimgurl(), "");
  EXPECT_EQ(quote.parentimgname(), "");
  EXPECT_EQ(quote.parentvideourl(), "");
  EXPECT_EQ(quote.parentvideoduration(), 0);
  // Only the quoted message is recalled; the reply itself stays.
  EXPECT_EQ(l->findMessage("b")->isRecall, 0);
}

TEST_F(MessageListTest, StreamChunksRemovalAndClearing) {
  auto l = list();
  l->applySequencePage(0, {item("c", 3), item("b", 2, "你好"), item("a", 1)}, 3);
  countPublishes(*l);
  l->applyStreamChunk("b", "，世界");
  // A chunk is added to the end of the text already there.
  EXPECT_EQ(l->findMessage("b")->content.text(), "你好，世界");
  l->applyStreamChunk("nobody", "x");
  EXPECT_EQ(publishes_, 2);  // also when nothing matched

  l->removeMessage("b");
  EXPECT_EQ(ids(l->messages()), (Ids{"c", "a"}));
  EXPECT_FALSE(l->containsMessage("b"));
  l->clearMessages();
  // Read from the listener, so the empty list was published and not just stored.
  EXPECT_TRUE(last_.empty());
  // An empty list numbers from the start again, so the next local item would get 1.
  EXPECT_EQ(l->lastSequence(), 0);
  EXPECT_FALSE(l->containsMessage("a"));
}

}  // namespace
