// How bodies read: absent fields, unknown enumeration numbers, and the shared header.
#include <gtest/gtest.h>

#include <functional>

#include "core/proto/bot.pb.h"
#include "core/proto/common.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/message_call.pb.h"
#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "golden_cases.h"

namespace {

using prototest::fromHex;
using prototest::toHex;

TEST(ProtoRead, EmptyBodyReadsAsZeroValues) {
  proto::common::ThinResponse thin;
  ASSERT_TRUE(thin.ParseFromString(""));
  EXPECT_FALSE(thin.has_header());
  EXPECT_EQ(thin.header().code(), proto::CS_UNKNOWN);
  EXPECT_EQ(thin.header().message(), "");

  proto::PushMessage push;
  ASSERT_TRUE(push.ParseFromString(""));
  EXPECT_EQ(push.msgid(), "");
  EXPECT_EQ(push.sender().senderid(), "");
  EXPECT_EQ(push.sender().sendertype(), proto::SENDER_TYPE_UNKNOWN);
  EXPECT_EQ(push.chattype(), proto::CT_UNKNOWN);
  EXPECT_EQ(push.contenttype(), proto::CONTENT_TYPE_UNKNOWN);
  EXPECT_EQ(push.content().at_size(), 0);
  EXPECT_EQ(push.sequence(), 0);
  EXPECT_FALSE(push.has_sender());

  proto::User user;
  ASSERT_TRUE(user.ParseFromString(""));
  EXPECT_EQ(user.goldcoinamount(), 0.0);
}

// An enumeration number the schema does not list reads as value 0, and the number itself is
// kept so that re-encoding loses nothing.
TEST(ProtoRead, UnknownEnumNumbersReadAsZeroAndAreKept) {
  struct Case {
    const char* name;
    const char* hex;
    std::function<int(const std::string&)> read;
    int expected;
  };
  const Case cases[] = {
      {"status 9999", "10 8f 4e",
       [](const std::string& b) {
         proto::common::ResponseHeader m;
         EXPECT_TRUE(m.ParseFromString(b));
         EXPECT_FALSE(m.has_code());
         return static_cast<int>(m.code());
       },
       proto::CS_UNKNOWN},
      {"bot board content type 5", "28 05",
       [](const std::string& b) {
         proto::BotBoardMessage m;
         EXPECT_TRUE(m.ParseFromString(b));
         return static_cast<int>(m.contenttype());
       },
       proto::BOT_BOARD_CONTENT_TYPE_UNKNOWN},
      {"bot type 2", "70 02",
       [](const std::string& b) {
         proto::Bot m;
         EXPECT_TRUE(m.ParseFromString(b));
         return static_cast<int>(m.type());
       },
       proto::BOT_TYPE_NORMAL},
      {"bot type 1", "70 01",
       [](const std::string& b) {
         proto::Bot m;
         EXPECT_TRUE(m.ParseFromString(b));
         return static_cast<int>(m.type());
       },
       proto::BOT_TYPE_NOTICE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(fromHex(c.hex)), c.expected);
  }

  proto::common::ResponseHeader header;
  ASSERT_TRUE(header.ParseFromString(fromHex("10 8f 4e")));
  EXPECT_EQ(toHex(header.SerializeAsString()), "10 8f 4e");
}

TEST(ProtoRead, AnyResponseParsesAsThinResponse) {
  proto::MsgSendResponse response;
  response.mutable_header()->set_code(proto::CS_SUCCESS);
  response.mutable_header()->set_message("ok");
  response.set_sequence(42);
  response.set_livejointoken("t");

  proto::common::ThinResponse thin;
  ASSERT_TRUE(thin.ParseFromString(response.SerializeAsString()));
  EXPECT_EQ(thin.header().code(), proto::CS_SUCCESS);
  EXPECT_EQ(thin.header().message(), "ok");
}

TEST(ProtoRead, MalformedBytesFailToParse) {
  proto::PushMessage push;
  EXPECT_FALSE(push.ParseFromString(fromHex("0a 05 6d 31")));        // ends inside a string
  EXPECT_FALSE(push.ParseFromString(fromHex("12 06 0a 02 75 31")));  // ends inside a sub-message
  EXPECT_FALSE(push.ParseFromString(fromHex("00 01")));              // zero tag
}

}  // namespace
