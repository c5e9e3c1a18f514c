// "重新发送" for every type, found by msgId wherever the item is now.
#include <fstream>

#include "features/files/object_store_region.h"
#include "tests/features/composer/typed_sends/typed_sends_test_env.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_object_store.h"

namespace sendertest {
namespace {

// Fails messages, passes them to resendMessage and checks both the list and the request that goes
// out. A failed item comes either from a real send that the service refuses, through failWith, or
// from a hand-built record with failInfo that is added to the list. The tests then find rows by
// id, wait for the answer where one is due, and compare it with what send_ recorded. They cover
// types that keep their id, types that come back under a new one, and items that cannot go again
// and must stay as they are.
class ResendTest : public TypedSendsTest {
 protected:
  // Sends through `send` while the service refuses; returns the failed item.
  core::MessageItem failWith(const std::string& msgIdOrEmpty, const std::function<void()>& send) {
    // The refusal has to stand until the item has settled. Lifting it earlier could let this send
    // succeed, and leaving it on would make the later resend fail too.
    send_->refuse(proto::CS_NETWORK_ERROR, "发送失败");
    send();
    // Without a given id the send has made its own row, so the id is read from the newest row of
    // g1 right after send() returns.
    std::string id = msgIdOrEmpty.empty() ? newest("g1")->msgId : msgIdOrEmpty;
    EXPECT_TRUE(waitSettled("g1", id));
    send_->accept();
    // Returned by value, so the caller keeps the failed state and its failure details even after
    // the list has changed.
    return *item("g1", id);
  }
  std::size_t requestCount() const { return send_->requests().size(); }
};

TEST_F(ResendTest, EachTypeGoesAgainAndEndsSent) {
  serveAvInfo("v.mp4", R"({"format":{"duration":3}})");
  composer::QuotedMessage quote;
  quote.msgId = "q1";
  quote.preview = "小红: 好";
  proto::MediaInfo videoInfo;
  videoInfo.set_filename("v.mp4");
  proto::MediaInfo imageInfo;
  imageInfo.set_filename("i.png");

  struct Case {
    const char* name;
    std::string pendingId;  // uploads: the caller's item; others make their own
    proto::ContentType type;
    std::function<void()> send;
    // True for the uploads, which are resent under the caller's id. For the others the old row
    // must vanish and a new id take its place.
    bool keepsId;
    std::function<void(const proto::MsgSendRequest&)> check;
  };
  // The send functions capture the fixture and the locals above by reference, so those must
  // outlive this table. The checks capture nothing and see only the resent request.
  const std::vector<Case> cases = {
      {"text", "", proto::CONTENT_TYPE_TEXT,
       [&] {
         sender().sendTextMessage("再来", proto::CT_GROUP, "g1", {}, {}, proto::CONTENT_TYPE_TEXT,
                                  quote);
       },
       false,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.content().text(), "再来");
         EXPECT_EQ(r.parentid(), "q1");
       }},
      {"markdown", "", proto::CONTENT_TYPE_MARKDOWN,
       [&] {
         sender().sendTextMessage("**粗**", proto::CT_GROUP, "g1", {}, {},
                                  proto::CONTENT_TYPE_MARKDOWN, {});
       },
       false,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.contenttype(), proto::CONTENT_TYPE_MARKDOWN);
       }},
      {"form", "", proto::CONTENT_TYPE_FORM,
       [&] { sender().sendFormMessage(R"({"a":1})", proto::CT_GROUP, "g1", {}, {}); }, false,
       [](const proto::MsgSendRequest& r) { EXPECT_EQ(r.content().formjson(), R"({"a":1})"); }},
      {"sticker", "", proto::CONTENT_TYPE_EXPRESSION,
       [&] {
         proto::Instruction chosen;
         chosen.set_id(4);
         sender().sendExpressionMessage("sticker/s.png", proto::CT_GROUP, "g1", chosen, "0", 8, 3,
                                        quote);
       },
       false,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.content().imagename(), "sticker/s.png");
         EXPECT_EQ(r.content().stickerid(), 8);
         EXPECT_EQ(r.content().stickerpackid(), 3);
         EXPECT_EQ(r.parentid(), "q1");
         EXPECT_EQ(r.instructionid(), 0);  // a failed sticker keeps no instruction
       }},
      {"image", "img-r", proto::CONTENT_TYPE_IMAGE,
       [&] {
         sender().sendImageMessage("i.png", proto::CT_GROUP, "g1", {}, "", "img-r", imageInfo,
                                   quote);
       },
       true,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.content().imagename(), "i.png");
         // The first send did pass imageInfo with the name i.png, but the resend goes without it.
         // The video case expects the opposite.
         EXPECT_EQ(r.mediainfo().filename(), "");  // an empty media record
         EXPECT_EQ(r.parentid(), "q1");
       }},
      {"file", "file-r", proto::CONTENT_TYPE_FILE,
       [&] {
         sender().sendFileMessage("f.zip", "包.zip", 99, proto::CT_GROUP, "g1", {}, "file-r", {});
       },
       true,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.content().fileurl(), "f.zip");
         EXPECT_EQ(r.content().filename(), "包.zip");
         EXPECT_EQ(r.content().filesize(), 99);
       }},
      {"video", "vid-r", proto::CONTENT_TYPE_VIDEO,
       [&] { sender().sendVideoMessage(proto::CT_GROUP, "g1", {}, "v.mp4", "vid-r", videoInfo); },
       true,
       [](const proto::MsgSendRequest& r) {
         EXPECT_EQ(r.content().videourl(), "v.mp4");
         EXPECT_EQ(r.mediainfo().filename(), "v.mp4");  // kept for the video
       }},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An upload's send is handed the id of a row that already exists, so that row is added first.
    // The types with an empty pendingId insert their own.
    if (!c.pendingId.empty()) addPending("g1", c.pendingId, c.type);
    core::MessageItem failed = failWith(c.pendingId, c.send);
    ASSERT_EQ(failed.sendStatus, core::MessageSendStatus::fail);
    // Something newer arrives, so the failed row is no longer where it was.
    sendText("g1", std::string("之后的 ") + c.name);
    // A pending item has no sendStatus, so a value means the answer is in. Without this wait the
    // newer message's request could arrive after the count below and pass for the resend.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      auto top = newest("g1");
      return top && top->sendStatus.has_value();
    }));
    const std::size_t before = requestCount();

    sender().resendMessage(failed, 0);
    auto again = newest("g1");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->sendStatus.has_value());  // pending at the newest end
    if (c.keepsId) {
      EXPECT_EQ(again->msgId, failed.msgId);
    } else {
      // A new id means a new row, so the failed one has to go or the message would show twice.
      EXPECT_NE(again->msgId, failed.msgId);
      EXPECT_FALSE(item("g1", failed.msgId));
    }
    ASSERT_TRUE(waitSettled("g1", again->msgId));
    EXPECT_EQ(item("g1", again->msgId)->sendStatus, core::MessageSendStatus::success);
    // Exactly one more request rules out a double send and makes the last recorded one the resend,
    // which is what the check is given.
    ASSERT_EQ(requestCount(), before + 1);
    const proto::MsgSendRequest& r = send_->requests().back();
    EXPECT_EQ(r.msgid(), again->msgId);
    c.check(r);
  }
}

// Two failed rows and a newer one make each wrong removal visible: going by position would lose
// "三", and taking just any failed row could lose "二".
TEST_F(ResendTest, RemovesTheFailedItemByIdNotByItsOldPosition) {
  core::MessageItem first = failWith("", [&] { sendText("g1", "一"); });
  core::MessageItem second = failWith("", [&] { sendText("g1", "二"); });
  const std::string pending = sendText("g1", "三");  // the newest now

  // Position 0 is the row "三" now: the resend must take "一" out, nothing else.
  sender().resendMessage(first, 0);
  EXPECT_FALSE(item("g1", first.msgId));
  EXPECT_TRUE(item("g1", second.msgId));
  EXPECT_TRUE(item("g1", pending));
  EXPECT_EQ(newest("g1")->content.text(), "一");
  // The three first sends, the refused ones included, and the resend make four.
  ASSERT_TRUE(waitRequests(4));
}

// The served history holds only its own five numbered messages, so the failed row can be there
// after the fetch only because the list kept it.
TEST_F(ResendTest, AFailedItemSurvivesAReloadAndCanStillBeResent) {
  standin::MessagesStandin history(*service_);
  history.setNumberedHistory("g1", 5);
  core::MessageItem failed = failWith("", [&] { sendText("g1", "重载前"); });
  core::blockOn(list("g1")->fetchMessagesBySequence(proto::CT_GROUP, "g1", 0));
  ASSERT_TRUE(item("g1", failed.msgId));

  // The 3 is not looked up from the list; the removal has to work from the id whatever position is
  // passed.
  sender().resendMessage(failed, 3);
  EXPECT_FALSE(item("g1", failed.msgId));
  ASSERT_EQ(newest("g1")->content.text(), "重载前");
  ASSERT_TRUE(waitSettled("g1", newest("g1")->msgId));
}

TEST_F(ResendTest, AnImageWithoutAKeyIsUploadedAgainFromItsFile) {
  standin::StandinObjectStore store(*service_);
  store.serveTokenEndpoints();
  core::Settings s = core::settings();
  s.objectStoreUploadHost = "";
  s.objectStoreRegionHost = store.regionHost();
  core::setSettings(s);
  // Cleared before the upload so that a region remembered from an earlier test cannot stand in for
  // this store, and again at the end so that this one is not left behind.
  files::clearRegionCache();
  testsupport::TempDir dir;
  const std::string path = dir.file("photo.png");
  {
    std::string bytes(3000, '\0');
    // Gives the values 0 to 250 in a pattern that repeats every 251 bytes; byte 36, for example,
    // is 252 % 251 = 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // upload reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // A failed image whose record has its file but no key.
  core::MessageItem failed;
  failed.msgId = "img-local";
  failed.contentType = proto::CONTENT_TYPE_IMAGE;
  failed.position = "right";
  failed.sendStatus = core::MessageSendStatus::fail;
  // The record must exist before its fields are set through the arrow. It gives the resend the
  // chat and the file to read.
  failed.failInfo = core::SendFailInfo{};
  failed.failInfo->chatId = "g1";
  failed.failInfo->chatType = proto::CT_GROUP;
  failed.failInfo->localPath = path;
  list("g1")->addMessage(failed);

  sender().resendMessage(failed, 0);
  // Looked at before the loop is run again: the item has to turn pending when the upload starts,
  // not when it ends.
  EXPECT_FALSE(newest("g1")->sendStatus.has_value());
  ASSERT_TRUE(waitSettled("g1", "img-local"));
  EXPECT_EQ(item("g1", "img-local")->sendStatus, core::MessageSendStatus::success);
  // One object means one upload. Its key is read back from the store because the test does not
  // choose it, and the request and the item must both carry it.
  ASSERT_EQ(store.objects().size(), 1u);
  const std::string key = store.objects().begin()->first;
  EXPECT_EQ(requestOf("img-local").content().imagename(), key);
  EXPECT_EQ(item("g1", "img-local")->content.imagename(), key);
  files::clearRegionCache();
}

TEST_F(ResendTest, WhatCannotBeSentAgainKeepsItsResendOffer) {
  // The record names the chat only, with no key, path or text, so the media types below have
  // nothing to send.
  auto addFailed = [&](const std::string& id, proto::ContentType type) {
    core::MessageItem m;
    m.msgId = id;
    m.contentType = type;
    m.position = "right";
    m.sendStatus = core::MessageSendStatus::fail;
    m.failInfo = core::SendFailInfo{};
    m.failInfo->chatId = "g1";
    m.failInfo->chatType = proto::CT_GROUP;
    list("g1")->addMessage(m);
    return m;
  };
  // An image and a file without a key or a file, a video without its key, a voice message.
  for (auto [id, type] : std::vector<std::pair<std::string, proto::ContentType>>{
           {"img-x", proto::CONTENT_TYPE_IMAGE},
           {"file-x", proto::CONTENT_TYPE_FILE},
           {"vid-x", proto::CONTENT_TYPE_VIDEO},
           {"aud-x", proto::CONTENT_TYPE_AUDIO}}) {
    core::MessageItem m = addFailed(id, type);
    sender().resendMessage(m, 0);
    SCOPED_TRACE(id);
    ASSERT_TRUE(item("g1", id));
    EXPECT_EQ(item("g1", id)->sendStatus, core::MessageSendStatus::fail);
  }
  // A restricted type stays as well.
  setChatInfo("g1", "1", 0);
  // This item does have something to send, so only the chat setting above can hold it back.
  core::MessageItem text = addFailed("txt-x", proto::CONTENT_TYPE_TEXT);
  text.failInfo->text = "被限制了";
  // The local item is a copy, so the row in the list gets the text only through this replacement.
  list("g1")->replaceMessage(text);
  sender().resendMessage(text, 0);
  EXPECT_TRUE(item("g1", "txt-x"));
  // Queued work runs first, or a request still waiting in the loop would escape the check that
  // none went out.
  testsupport::drainLoop();
  EXPECT_TRUE(send_->requests().empty());
}

}  // namespace
}  // namespace sendertest
