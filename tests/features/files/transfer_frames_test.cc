// What the transfer reads from its peer: control frames, item lists and the numbers in them,
// whatever kind of value the peer put where.
#include "features/files/transfer_frames.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "features/files/transfer_state.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/loop.h"

namespace {

using json = nlohmann::ordered_json;
using Type = files::TransferFrame::Type;
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

TEST(TransferFramesTest, FramesReadTheirOwnFieldsAndIgnoreValuesOfAnotherKind) {
  auto start = files::readTransferFrame(
      R"({"type":"START","uuid":"u-1","fileName":["docs",7,"a.txt",null,["x"]]})");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->type, Type::start);
  EXPECT_EQ(start->uuid, "u-1");
  EXPECT_EQ(start->fileName, (std::vector<std::string>{"docs", "a.txt"}));

  auto cancel =
      files::readTransferFrame(R"({"type":"CANCEL","uuid":5,"action":"send","fileName":{"n":1}})");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->type, Type::cancel);
  EXPECT_EQ(cancel->uuid, "");
  EXPECT_EQ(cancel->action, "send");
  EXPECT_EQ(cancel->cancelName, "");

  EXPECT_EQ(files::readTransferFrame(R"({"type":"READY"})")->type, Type::ready);
  EXPECT_EQ(files::readTransferFrame(R"({"type":"start"})")->type, Type::other);
  EXPECT_EQ(files::readTransferFrame(R"({"type":["EOF"]})")->type, Type::other);
  for (const char* text : {"", "[]", "\"EOF\"", "{\"type\":", "null"}) {
    EXPECT_FALSE(files::readTransferFrame(text)) << text;
  }
}

// A double beyond int64 used to be converted as it was: undefined, and a sanitizer stop.
TEST(TransferFramesTest, NumbersOutsideTheRangeAreHeldAtItsEnds) {
  struct Case {
    const char* value;
    std::int64_t read;
  };
  const Case cases[] = {
      {"3", 3},
      {"2.9", 2},
      {"-2.9", -2},
      {"1e300", kMax},
      {"-1e300", kMin},
      {"9223372036854775807", kMax},
      {"18446744073709551615", kMax},
      {"-9223372036854775808", kMin},
      {"\"7\"", 0},
      {"true", 0},
      {"null", 0},
      {"9.3e18", kMax},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"type":"EOF","count":)") + c.value + R"(,"current":)" +
                             c.value + R"(,"isDirectory":)" + c.value + "}";
    auto eof = files::readTransferFrame(text);
    ASSERT_TRUE(eof) << text;
    EXPECT_EQ(eof->type, Type::eof);
    EXPECT_EQ(eof->count, c.read) << c.value;
    EXPECT_EQ(eof->current, c.read) << c.value;
    EXPECT_EQ(eof->isDirectory, c.read) << c.value;
  }
}

TEST(TransferFramesTest, ItemListsAreObjectsOrNothing) {
  auto one = files::transferItemsOf(R"({"uuid":"u-1","size":1e300})");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(files::transferText((*one)[0], "uuid"), "u-1");
  auto many = files::transferItemsOf(R"([{"uuid":"a"},{"uuid":"b","name":3}])");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 2u);
  EXPECT_EQ(files::transferText((*many)[1], "name"), "");
  EXPECT_EQ(files::transferItemsOf("[]")->size(), 0u);
  for (const char* text : {"[{\"uuid\":\"a\"},1]", "0", "\"x\"", "not json", ""}) {
    EXPECT_FALSE(files::transferItemsOf(text)) << text;
  }
}

class TransferFramesStateTest : public ::testing::Test {
 protected:
  transfertest::TransferWorld world_;
  core::Container& c_ = world_.container;
};

// A peer's item whose name is not a text: cancelling it used to throw out of the click.
TEST_F(TransferFramesStateTest, CancellingAnItemWithANameOfAnotherKindStillSendsTheCancel) {
  files::FriendConnectionState friendState;
  friendState.channel = transfertest::TransferWorld::channel("friend-channel");
  friendState.deviceId = "dev-f";
  c_.get(files::transferFriendProvider)->replace(friendState);
  auto entry = std::make_shared<files::TransferQueueItem>();
  entry->userId = "u-friend";
  entry->deviceId = "dev-f";
  entry->item = json::parse(R"({"uuid":"f1","name":["a"],"size":1e300,"isDirectory":1e300})");
  auto queue = c_.get(files::receiveQueueProvider);
  queue->addItem(entry);
  files::cancelIncomingItem(c_, *entry);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !world_.sent.empty(); }));
  EXPECT_TRUE(queue->state().empty());
  EXPECT_EQ(world_.sent[0].text,
            R"({"type":"CANCEL","uuid":"f1","action":"receive","fileName":""})");
}

}  // namespace
