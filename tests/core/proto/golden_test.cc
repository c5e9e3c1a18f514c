// Every golden case both ways: the text encodes to exactly the hand-written bytes, and the
// bytes decode to the same message (and re-encode unchanged).
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>

#include "golden_cases.h"

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using prototest::toHex;

std::unique_ptr<Message> newMessage(const std::string& type) {
  const auto* descriptor = DescriptorPool::generated_pool()->FindMessageTypeByName(type);
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

TEST(ProtoGolden, EncodesAndDecodesEveryCase) {
  ASSERT_FALSE(prototest::goldenCases().empty());
  for (const auto& golden : prototest::goldenCases()) {
    SCOPED_TRACE(golden.name);
    auto fromText = newMessage(golden.type);
    ASSERT_NE(fromText.get(), nullptr) << "unknown type " << golden.type;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(golden.text, fromText.get()));
    EXPECT_EQ(toHex(fromText->SerializeAsString()), toHex(golden.bytes));

    auto fromBytes = newMessage(golden.type);
    ASSERT_TRUE(fromBytes->ParseFromString(golden.bytes));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*fromBytes, *fromText))
        << fromBytes->DebugString();
    EXPECT_EQ(toHex(fromBytes->SerializeAsString()), toHex(golden.bytes));
  }
}

}  // namespace
