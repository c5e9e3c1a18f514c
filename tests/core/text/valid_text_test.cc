#include "core/proto/valid_text.h"

#include <google/protobuf/any.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/realtime.pb.h"
#include "core/text/utf8.h"
#include "tests/support/bad_text.h"

namespace {

using testsupport::kReplacementChar;

proto::PushMessage pushWithText(const std::string& nickname, const std::string& text) {
  proto::PushMessage push;
  push.set_msgid("m1");
  push.set_chatid("c1");
  push.mutable_sender()->set_senderid("u1");
  push.mutable_sender()->set_sendernickname(nickname);
  push.mutable_content()->set_text(text);
  push.mutable_content()->add_at(nickname);
  push.mutable_content()->add_at("u2");
  return push;
}

proto::WSMessage framed(const proto::PushMessage& push) {
  proto::WSMessage frame;
  frame.mutable_header()->set_cmd("push_message");
  frame.mutable_data()->PackFrom(push);
  return frame;
}

class RecordTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override { core::setAppLogSink(previous_); }
  std::vector<std::string> log_;
  core::LogSink previous_;
};

TEST_F(RecordTexts, TextsAreMendedNestedRepeatedAndInsideAny) {
  for (const auto& bad : testsupport::badTexts()) {
    SCOPED_TRACE(bad.name);
    proto::WSMessage frame = framed(pushWithText(bad.bytes, "ok " + bad.bytes));
    // Decoded from the wire as the dispatcher does.
    proto::WSMessage decoded;
    ASSERT_TRUE(decoded.ParseFromString(frame.SerializeAsString()));
    const core::TextMend mend = core::mendTexts(decoded);
    EXPECT_TRUE(mend.changed);
    EXPECT_TRUE(mend.badId.empty());
    proto::PushMessage push;
    ASSERT_TRUE(decoded.data().UnpackTo(&push));
    EXPECT_EQ(push.msgid(), "m1");
    const std::string& nickname = push.sender().sendernickname();
    EXPECT_TRUE(core::isValidText(nickname));
    EXPECT_NE(nickname.find(kReplacementChar), std::string::npos);
    EXPECT_TRUE(core::isValidText(push.content().text()));
    EXPECT_EQ(push.content().text().rfind("ok 好", 0), 0u);
    ASSERT_EQ(push.content().at_size(), 2);
    EXPECT_EQ(push.content().at(0), nickname);
    EXPECT_EQ(push.content().at(1), "u2");
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(RecordTexts, GoodRecordsAreLeftUntouched) {
  proto::WSMessage frame = framed(pushWithText("名字", "你好"));
  const std::string before = frame.SerializeAsString();
  const core::TextMend mend = core::mendTexts(frame);
  EXPECT_FALSE(mend.changed);
  EXPECT_TRUE(mend.badId.empty());
  EXPECT_EQ(frame.SerializeAsString(), before);
}

TEST_F(RecordTexts, AFrameWhoseIdIsNotTextIsDroppedWhole) {
  proto::PushMessage push = pushWithText("名字", "你好");
  push.mutable_sender()->set_senderid("u\xFF");
  proto::WSMessage frame = framed(push);
  const core::TextMend mend = core::mendTexts(frame);
  EXPECT_EQ(mend.badId, "proto.Sender.senderId");
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("proto.Sender.senderId"), std::string::npos);
  EXPECT_TRUE(core::isValidText(log_[0]));
}

TEST_F(RecordTexts, ListEntriesWithBadIdsAreDroppedAndTheOthersKeptInOrder) {
  proto::ConversationListResponse list;
  for (const char* id : {"a", "b\x80", "c", "d\xC0\xAF", "e"}) {
    auto* row = list.add_conversations();
    row->set_chatid(id);
    row->set_conversationname(std::string("名") + "\xFF");
  }
  const core::TextMend mend = core::mendTexts(list);
  EXPECT_TRUE(mend.changed);
  EXPECT_TRUE(mend.badId.empty());
  ASSERT_EQ(list.conversations_size(), 3);
  EXPECT_EQ(list.conversations(0).chatid(), "a");
  EXPECT_EQ(list.conversations(1).chatid(), "c");
  EXPECT_EQ(list.conversations(2).chatid(), "e");
  for (const auto& row : list.conversations()) EXPECT_EQ(row.conversationname(), std::string("名") + kReplacementChar);
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(RecordTexts, RepeatedIdsLoseOnlyTheBadEntries) {
  proto::Content content;
  for (const char* id : {"u1", "u\xFF", "u3"}) content.add_liveinviteuserids(id);
  core::mendTexts(content);
  ASSERT_EQ(content.liveinviteuserids_size(), 2);
  EXPECT_EQ(content.liveinviteuserids(0), "u1");
  EXPECT_EQ(content.liveinviteuserids(1), "u3");
}

TEST(RecordTextsNames, IdFieldsAreKnownByName) {
  for (const char* name : {"id", "msgId", "chatId", "msgIds", "liveInviteUserIds", "token",
                           "liveJoinToken", "reqId"}) {
    EXPECT_TRUE(core::isIdFieldName(name)) << name;
  }
  for (const char* name : {"text", "at", "senderNickname", "paid", "identity", "tokens"}) {
    EXPECT_FALSE(core::isIdFieldName(name)) << name;
  }
}

}  // namespace
