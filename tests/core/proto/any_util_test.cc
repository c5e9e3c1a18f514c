#include "core/proto/any_util.h"

#include <google/protobuf/any.pb.h>
#include <gtest/gtest.h>

#include "core/proto/message.pb.h"
#include "core/proto/realtime.pb.h"
#include "golden_cases.h"

namespace {

TEST(UnpackAny, PushedFrameUnpacksIntoPushMessage) {
  proto::WSMessage frame;
  ASSERT_TRUE(frame.ParseFromString(prototest::goldenCase("ws_message_packs_push_message").bytes));
  EXPECT_EQ(frame.header().cmd(), "push_message");
  EXPECT_EQ(frame.header().reqid(), "r");

  const auto push = core::unpackAnyAs<proto::PushMessage>(frame.data());
  EXPECT_EQ(push.msgid(), "m1");
  EXPECT_EQ(push.sender().senderid(), "u1");
  EXPECT_EQ(push.sender().sendertype(), proto::SENDER_TYPE_USER);
  EXPECT_EQ(push.chatid(), "c1");
  EXPECT_EQ(push.chattype(), proto::CT_GROUP);
  EXPECT_EQ(push.content().text(), "hi");
  EXPECT_EQ(push.contenttype(), proto::CONTENT_TYPE_TEXT);
  EXPECT_EQ(push.sequence(), 300);
}

TEST(UnpackAny, MatchesOnlyTheTextAfterTheLastSlash) {
  struct Case {
    const char* typeUrl;
    const char* actual;  // nullptr: unpacks
  };
  const Case cases[] = {
      {"type.googleapis.com/proto.PushMessage", nullptr},
      {"a/b//c/proto.PushMessage", nullptr},
      {"/proto.PushMessage", nullptr},
      {"proto.PushMessage", ""},
      {"type.googleapis.com/proto.PushMessage/", ""},
      {"type.googleapis.com/PushMessage", "PushMessage"},
      {"type.googleapis.com/proto.StreamMessage", "proto.StreamMessage"},
  };
  proto::PushMessage packed;
  packed.set_msgid("m1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeUrl);
    google::protobuf::Any any;
    any.set_type_url(c.typeUrl);
    any.set_value(packed.SerializeAsString());

    proto::PushMessage out;
    out.set_chatid("before");
    if (c.actual == nullptr) {
      core::unpackAny(any, out);
      EXPECT_EQ(out.msgid(), "m1");
      continue;
    }
    try {
      core::unpackAny(any, out);
      ADD_FAILURE() << "unpacked";
    } catch (const core::AnyTypeMismatch& e) {
      EXPECT_EQ(e.expected(), "proto.PushMessage");
      EXPECT_EQ(e.actual(), c.actual);
      EXPECT_NE(std::string(e.what()).find("proto.PushMessage"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.actual), std::string::npos);
    }
    EXPECT_EQ(out.chatid(), "before");
    EXPECT_FALSE(out.has_msgid());
  }
}

TEST(UnpackAny, MalformedValueIsADecodeErrorAndLeavesNoHalfRecord) {
  google::protobuf::Any any;
  any.set_type_url("type.googleapis.com/proto.PushMessage");
  any.set_value(prototest::fromHex("0a 02 6d 31 | 22 05 63"));  // chatId cut short

  proto::PushMessage out;
  EXPECT_THROW(core::unpackAny(any, out), core::ProtoDecodeError);
  EXPECT_FALSE(out.has_msgid());
  EXPECT_THROW(core::unpackAnyAs<proto::PushMessage>(any), core::ProtoDecodeError);
}

}  // namespace
