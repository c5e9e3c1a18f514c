// Recall, delete and edit of a message in a chat: what each asks, what it sends, and what
// its answer does to the list, the conversation row, the caches and the toasts.
#include <string>
#include <vector>

#include "core/imagecache/image_cache.h"
#include "features/chat/image_eviction.h"
#include "features/chat/message_api.h"
#include "tests/features/chat/message_actions/actions_test_env.h"
#include "ui/images/cached_image.h"
#include "ui/images/memory_cache.h"

namespace {

using actionstest::kPeer;

constexpr char kRecallPath[] = "v1/msg/recall-msg";
constexpr char kBatchRecallPath[] = "v1/msg/recall-msg-batch";
constexpr char kDeletePath[] = "v1/msg/delete";
constexpr char kEditPath[] = "v1/msg/edit-message";
// Expected in the device-id HTTP header. The header field inside the protobuf bodies stays unset,
// which the recall and edit tests check as well.
constexpr char kDeviceId[] = "device-chat-test";

using MessageActions = actionstest::ActionsTest;

// An action is launched, stops at its question, goes on once answer() presses a button, and is run
// to its end by finished(). Recall never edits the list itself: it passes the request and the
// answer to a slot, which here only collects them in recalls_. So after a successful recall, "m2"
// must still be shown as not recalled.
TEST_F(MessageActions, RecallAsksAndHandsTheAnswerToItsSlot) {
  auto chat = openPeerChat({own("m1", 1, "第一条"), own("m2", 2, "第二条")});

  // "关 闭" sends nothing.
  auto cancelled = core::launch(chat::recallMessage(*content_, *container_, chat, "m1"));
  // This is an ASSERT because the answer below needs an open question.
  ASSERT_TRUE(asks(chat::kRecallTitle));
  EXPECT_TRUE(asks(chat::kRecallText));
  answer(chat::kCloseLabel);
  ASSERT_TRUE(finished(cancelled));
  EXPECT_EQ(requestsTo(kRecallPath), 0u);
  EXPECT_TRUE(recalls_.empty());

  auto confirmed =
      core::launch(chat::recallMessage(*content_, *container_, chat, "m2", "https://cdn/a.png"));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(finished(confirmed));
  ASSERT_EQ(recalls_.size(), 1u);
  EXPECT_FALSE(recalls_[0].batch);
  EXPECT_EQ(recalls_[0].request.chatId, kPeer);
  EXPECT_EQ(recalls_[0].request.chatType, proto::CT_P2P);
  // A single recall fills the same lists as a batch, with one id and one address, so the slot
  // handles one shape for both.
  EXPECT_EQ(recalls_[0].request.msgIds, std::vector<std::string>{"m2"});
  EXPECT_EQ(recalls_[0].request.imageUrls, std::vector<std::string>{"https://cdn/a.png"});
  EXPECT_EQ(recalls_[0].answer.header().code(), proto::CS_SUCCESS);
  const auto sent = actions_->recallRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].chatid(), kPeer);
  EXPECT_EQ(sent[0].msgid(), "m2");
  EXPECT_EQ(sent[0].chattype(), proto::CT_P2P);
  EXPECT_FALSE(sent[0].has_header());
  EXPECT_EQ(service_->requestsTo(kRecallPath)[0].header("device-id"), kDeviceId);
  // The list is the slot's to change.
  EXPECT_EQ(shown("m2")->isRecall, 0);

  // A refusal reaches the slot too, with the service's message.
  actions_->refuse(proto::CS_RECALL_MSG_ERROR, "消息已超过可撤回时间");
  auto refused = core::launch(chat::recallMessage(*content_, *container_, chat, "m1"));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(finished(refused));
  // The count goes from 1 to 2: a refusal is still an answer, and telling it from a success is
  // left to the slot.
  ASSERT_EQ(recalls_.size(), 2u);
  EXPECT_EQ(recalls_[1].answer.header().message(), "消息已超过可撤回时间");

  // A failed request ends the action: no slot, no toast, nothing raised.
  actions_->accept();
  actions_->setHttpStatus(500);
  auto failed = core::launch(chat::recallMessage(*content_, *container_, chat, "m1"));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(finished(failed));
  EXPECT_FALSE(failed.failed());
  // Still 2, from the success and the refusal above. Without an answer there is nothing to hand
  // over.
  EXPECT_EQ(recalls_.size(), 2u);
  EXPECT_TRUE(toastTexts().empty());
}

// A batch asks once for all selected messages and sends them in a single request, in the order
// they were given.
TEST_F(MessageActions, BatchRecallAsksWithTheCountAndSendsOneRequest) {
  auto chat = openPeerChat({own("m1", 1, "一"), own("m2", 2, "二"), own("m3", 3, "三")});

  auto cancelled = core::launch(
      chat::recallSelectedMessages(*content_, *container_, chat, {"m1", "m3"}, {}));
  ASSERT_TRUE(asks(chat::kBatchRecallTitle));
  // The number comes from the selected ids, here two, and not from the three messages the chat
  // holds.
  EXPECT_TRUE(asks("共 2 条消息将被撤回，此操作不可撤销。"));
  question()->dismiss();  // the barrier or Escape: the same as "关 闭"
  ASSERT_TRUE(finished(cancelled));
  EXPECT_EQ(requestsTo(kBatchRecallPath), 0u);

  auto confirmed = core::launch(chat::recallSelectedMessages(*content_, *container_, chat,
                                                             {"m3", "m1"}, {"https://cdn/s.gif"}));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(finished(confirmed));
  ASSERT_EQ(recalls_.size(), 1u);
  EXPECT_TRUE(recalls_[0].batch);
  EXPECT_EQ(recalls_[0].request.msgIds, (std::vector<std::string>{"m3", "m1"}));
  // One address for each message; the missing one is "".
  EXPECT_EQ(recalls_[0].request.imageUrls, (std::vector<std::string>{"https://cdn/s.gif", ""}));
  EXPECT_EQ(recalls_[0].answer.header().code(), proto::CS_SUCCESS);
  const auto sent = actions_->batchRecallRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(sent[0].msgids().begin(), sent[0].msgids().end()),
            (std::vector<std::string>{"m3", "m1"}));
  EXPECT_EQ(sent[0].chatid(), kPeer);
  EXPECT_EQ(sent[0].chattype(), proto::CT_P2P);
  EXPECT_EQ(service_->requestsTo(kBatchRecallPath)[0].header("device-id"), kDeviceId);
  // The stand-in recalled both.
  EXPECT_NE(histories_->find(kPeer, "m1")->isrecall(), 0);
  EXPECT_NE(histories_->find(kPeer, "m3")->isrecall(), 0);
  // "m2" was not selected, so it shows that the recall reached only the ids sent.
  EXPECT_EQ(histories_->find(kPeer, "m2")->isrecall(), 0);
}

// The outcome hangs on two things: whether the request itself worked, and whether the code in its
// JSON answer is 1. Only code 1 takes the message out of the list and refreshes the conversations.
// Any other code shows a toast, and a failed request shows nothing.
TEST_F(MessageActions, DeleteAsksAndHandlesEachKindOfAnswer) {
  auto chat = openPeerChat({own("m1", 1, "一"), own("m2", 2, "二"), own("m3", 3, "三")});
  // Taken before any delete, because only the growth from here on counts. The list may already
  // have been requested while the chat was opened.
  const std::size_t refreshesBefore = conversations_->listHashes().size();

  auto cancelled = core::launch(chat::deleteMessage(*content_, *container_, chat, "m1"));
  ASSERT_TRUE(asks(chat::kDeleteTitle));
  EXPECT_TRUE(asks(chat::kDeleteText));
  answer(chat::kCloseLabel);
  ASSERT_TRUE(finished(cancelled));
  EXPECT_EQ(requestsTo(kDeletePath), 0u);

  struct Case {
    const char* what;
    int httpStatus;  // 200: the envelope below
    int code;
    bool removed;
    std::vector<std::string> toasts;
  };
  // The row that succeeds has to be last: all three rows delete "m1", and the first two need it to
  // be still in the list.
  const std::vector<Case> cases = {
      {"code other than 1", 200, 0, false, {chat::kDeleteFailed}},
      {"failed request: an empty body, nothing shown", 500, 0, false, {}},
      {"code 1", 200, 1, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the row before set, or its status 500 or refusal would carry over into this one.
    actions_->accept();
    if (c.httpStatus != 200) actions_->setHttpStatus(c.httpStatus);
    // The status 500 row comes through here too, as its code is 0. It still expects no toast, so
    // the failed status has to win over the refusal.
    if (c.code != 1) actions_->refuseJson(c.code, "不能删除");
    auto run = core::launch(chat::deleteMessage(*content_, *container_, chat, "m1"));
    answer(chat::kConfirmLabel);
    ASSERT_TRUE(finished(run));
    EXPECT_EQ(shown("m1") == nullptr, c.removed);
    EXPECT_EQ(toastTexts(), c.toasts);
    // Closing the toasts lets the next row compare the complete list and not just its newest
    // entry.
    toasts_->closeAll();
  }
  // The last of the three requests is read. Delete sends JSON, with the chat type as a plain
  // number, and the comparison doesn't depend on the order of the keys.
  const auto body = nlohmann::json::parse(service_->requestsTo(kDeletePath).back().body);
  EXPECT_EQ(body, (nlohmann::json{{"chatId", kPeer}, {"msgId", "m1"}, {"chatType", 1}}));
  // Only the delete that took place refreshed the conversations.
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return conversations_->listHashes().size() == refreshesBefore + 1; }));

  // The HTML and Markdown menus delete without asking, with the same handling.
  auto direct = core::launch(chat::deleteMessageWithoutAsking(*container_, chat, "m2"));
  // Looked at right after the launch, while the action could still be waiting: a question would be
  // open at this point.
  EXPECT_EQ(question(), nullptr);
  ASSERT_TRUE(finished(direct));
  EXPECT_EQ(shown("m2"), nullptr);
  // "m3" covers the refusal without a question. It has to stay in the list and bring the same
  // toast as the asked delete.
  actions_->refuseJson(0, "不能删除");
  auto refused = core::launch(chat::deleteMessageWithoutAsking(*container_, chat, "m3"));
  EXPECT_EQ(question(), nullptr);
  ASSERT_TRUE(finished(refused));
  EXPECT_NE(shown("m3"), nullptr);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kDeleteFailed});
}

// The number of requests for the picture tells where a view got it from: a view served from a
// cache leaves it unchanged, and one after an eviction raises it by one.
TEST_F(MessageActions, EvictedPictureIsFetchedAgainByTheNextView) {
  images_->serve("pic.png", uitest::pngBytes(120, 120, 0xFF3366CC));
  const std::string url = images_->url("pic.png");
  ASSERT_TRUE(showPicture(url));
  ASSERT_TRUE(showPicture(url));  // from memory
  EXPECT_EQ(images_->requestsTo("pic.png").size(), 1u);

  auto evict = core::launch(chat::evictCachedImage(url));
  ASSERT_TRUE(finished(evict));
  EXPECT_TRUE(evict.get());
  // Asks the disk cache directly, because an eviction from memory alone would let the next view
  // load the old file without a request.
  auto cached = core::launch(core::imageCacheManager()->getFileFromCache(url));
  ASSERT_TRUE(finished(cached));
  EXPECT_FALSE(cached.get().has_value());
  ASSERT_TRUE(showPicture(url));
  EXPECT_EQ(images_->requestsTo("pic.png").size(), 2u);

  // Nothing left to evict: false, and the disk copy is gone too.
  auto again = core::launch(chat::evictCachedImage(images_->url("other.png")));
  ASSERT_TRUE(finished(again));
  EXPECT_FALSE(again.get());

  // A delete that took place evicts the picture of its message.
  auto chat = openPeerChat({own("m1", 1, "")});
  auto run = core::launch(chat::deleteMessage(*content_, *container_, chat, "m1", url));
  answer(chat::kConfirmLabel);
  ASSERT_TRUE(finished(run));
  // The view before the delete had put the picture back in memory, so an empty cache here is the
  // work of the delete.
  EXPECT_EQ(ui::decodedImageCache().size(), 0u);
  ASSERT_TRUE(showPicture(url));
  // Three in all: the first view, the one after the direct eviction, and the one after the delete.
  EXPECT_EQ(images_->requestsTo("pic.png").size(), 3u);
}

// An edit works on a copy of the message, so the record in the list changes only once the service
// has accepted it. The failures run first and must leave everything as it was, and then the same
// edit goes through.
TEST_F(MessageActions, EditSendsACopyAndChangesOnlyWhatTheServiceTook) {
  auto m = own("m1", 1, "原来的文字");
  // A mention that the edit doesn't touch, to show later that the whole content is sent and not
  // just the new text.
  m.mutable_content()->add_at("u-9");
  auto chat = openPeerChat({m});
  // Keeps hold of the record itself. Comparing it with shown("m1") after a failure tells an
  // untouched record from an equal replacement.
  const chat::MessageRef before = shown("m1");

  struct Case {
    const char* what;
    int httpStatus;
    bool refuse;
    std::string toast;
  };
  const std::vector<Case> failures = {
      {"failed request", 500, false, chat::kEditNetworkFailure},
      {"refused", 200, true, "没有编辑权限"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    actions_->accept();
    actions_->setHttpStatus(c.httpStatus);
    if (c.refuse) actions_->refuse(proto::CS_NO_PERMISSION, "没有编辑权限");
    auto run = core::launch(chat::submitMessageEdit(*container_, chat, *before, "改过的文字",
                                                    proto::CONTENT_TYPE_MARKDOWN));
    ASSERT_TRUE(finished(run));
    // A refusal shows the service's own message, while a failed request has none to show and falls
    // back to a fixed text.
    EXPECT_EQ(toastTexts(), std::vector<std::string>{c.toast});
    toasts_->closeAll();
    // The very record the list held, its text as it was; the row's preview too.
    EXPECT_EQ(shown("m1"), before);
    EXPECT_EQ(before->content.text(), "原来的文字");
    EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "早上好");
  }

  actions_->accept();
  // Starts again from the same record, which the two failed attempts left with its old text.
  auto run = core::launch(chat::submitMessageEdit(*container_, chat, *before, "改过的文字",
                                                  proto::CONTENT_TYPE_MARKDOWN));
  ASSERT_TRUE(finished(run));
  EXPECT_TRUE(toastTexts().empty());
  EXPECT_EQ(shown("m1")->content.text(), "改过的文字");
  EXPECT_EQ(shown("m1")->contentType, proto::CONTENT_TYPE_MARKDOWN);
  // The row's preview becomes a fixed phrase and not the new text.
  EXPECT_EQ(conversationList()->findRow(kPeer)->conversationContent, "你编辑了一条消息");
  const auto sent = actions_->editRequests();
  // back() on an empty list is undefined, so the test must stop here if nothing was sent.
  ASSERT_FALSE(sent.empty());
  // Only the newest request is examined, since the refused attempt may have been recorded before
  // it.
  const auto& last = sent.back();
  EXPECT_EQ(last.msgid(), "m1");
  EXPECT_EQ(last.chatid(), kPeer);
  EXPECT_EQ(last.chattype(), proto::CT_P2P);
  EXPECT_EQ(last.contenttype(), proto::CONTENT_TYPE_MARKDOWN);
  EXPECT_EQ(last.content().text(), "改过的文字");
  ASSERT_EQ(last.content().at_size(), 1);  // the rest of the content travels as it was
  EXPECT_EQ(last.content().at(0), "u-9");
  EXPECT_FALSE(last.has_header());
  EXPECT_EQ(service_->requestsTo(kEditPath).back().header("device-id"), kDeviceId);
  // The stand-in kept the old text as a record.
  EXPECT_EQ(actions_->editRecordCount("m1"), 1u);
}

}  // namespace
