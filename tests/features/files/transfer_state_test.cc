// The transfer state: queue completions, the speed window, progress caps, connection codes,
// the receiver's cancel, the friend disconnect, the device list refresh and the two path
// functions.
#include "features/files/transfer_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "features/files/progress_stream.h"
#include "features/files/transfer_api.h"
#include "tests/features/files/transfer_test_env.h"
#include "tests/support/loop.h"

namespace {

using namespace std::chrono_literals;
using transfertest::kMe;
using transfertest::TransferWorld;

std::shared_ptr<files::TransferQueueItem> entry(const std::string& uuid, int isDirectory = 0,
                                                int count = 1, std::int64_t size = 100,
                                                const std::string& userId = kMe,
                                                const std::string& deviceId = "dev-b") {
  auto e = std::make_shared<files::TransferQueueItem>();
  e->userId = userId;
  e->deviceId = deviceId;
  e->item = {{"uuid", uuid}, {"name", "n-" + uuid}, {"size", size},
             {"isDirectory", isDirectory}, {"count", count}, {"current", 1}};
  return e;
}

std::vector<std::string> uuids(const files::TransferQueue& queue) {
  std::vector<std::string> out;
  for (const auto& e : queue) out.push_back(e->uuid());
  return out;
}

class TransferStateTest : public ::testing::Test {
 protected:
  TransferWorld world_;
  core::Container& c_ = world_.container;
};

TEST_F(TransferStateTest, CompletionsMoveFoldersFileByFileAndFilesAtOnce) {
  struct Case {
    const char* what;
    int isDirectory;
    int count;
    std::vector<std::int64_t> completions;
    std::vector<std::int64_t> currentAfter;  // -1: left the queue
  };
  const std::vector<Case> cases = {
      {"folder of three", 1, 3, {1, 2, 3}, {2, 3, -1}},
      {"file, whatever number", 0, 1, {5}, {-1}},
      {"folder, last number first", 1, 3, {3}, {-1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    core::Container c;
    auto send = c.get(files::sendQueueProvider);
    auto sent = c.get(files::sentListProvider);
    auto item = entry("a", k.isDirectory, k.count);
    send->addItem(item);
    for (std::size_t i = 0; i < k.completions.size(); ++i) {
      const auto before = &send->state();
      send->completeSentFile("a", k.completions[i]);
      EXPECT_NE(before, &send->state()) << "every completion publishes";
      if (k.currentAfter[i] < 0) {
        EXPECT_TRUE(send->state().empty());
        EXPECT_EQ(uuids(sent->state()), std::vector<std::string>{"a"});
      } else {
        EXPECT_EQ(item->item["current"], k.currentAfter[i]);
        EXPECT_EQ(send->state().size(), 1u);
        EXPECT_TRUE(sent->state().empty());
      }
    }
  }
  // The receive side ends in its own finished list; an unknown uuid changes nothing.
  auto receive = c_.get(files::receiveQueueProvider);
  receive->addItem(entry("r"));
  receive->completeReceivedFile("other", 1);
  EXPECT_EQ(uuids(receive->state()), std::vector<std::string>{"r"});
  receive->completeReceivedFile("r", 1);
  EXPECT_TRUE(receive->state().empty());
  EXPECT_EQ(uuids(c_.get(files::receivedListProvider)->state()), std::vector<std::string>{"r"});
  EXPECT_TRUE(c_.get(files::sentListProvider)->state().empty());
}

TEST_F(TransferStateTest, RemoveItemTakesOnlyTheFirstMatchAndIgnoresUnknownIds) {
  auto queue = c_.get(files::sendQueueProvider);
  queue->addItem(entry("a"));
  queue->addItem(entry("b"));
  queue->addItem(entry("a"));
  queue->removeItem("zzz");
  EXPECT_EQ(uuids(queue->state()), (std::vector<std::string>{"a", "b", "a"}));
  queue->removeItem("a");
  EXPECT_EQ(uuids(queue->state()), (std::vector<std::string>{"b", "a"}));
}

TEST_F(TransferStateTest, SpeedWindowOpensAddsAndMeasuresOncePerSecond) {
  core::ScopedManualClock clock;
  auto queue = c_.get(files::sendQueueProvider);
  auto item = entry("a");
  queue->addItem(item);
  int published = 0;
  auto sub = queue->listen([&](const files::TransferQueue&) { ++published; });

  queue->updateSendProgress("a", 0.1);
  EXPECT_EQ(item->speedWindowBytes, files::kTransferChunkSize);
  EXPECT_EQ(item->speed, 0);
  const auto start = item->speedWindowStart;
  EXPECT_NE(start, 0);
  clock.advance(400ms);
  queue->updateSendProgress("a", 0.2);
  clock.advance(600ms);  // exactly 1000 ms after the start: still inside
  queue->updateSendProgress("a", 0.3);
  EXPECT_EQ(item->speedWindowBytes, 3 * files::kTransferChunkSize);
  EXPECT_EQ(item->speed, 0);
  clock.advance(1000ms);
  queue->updateSendProgress("a", 0.4);
  EXPECT_DOUBLE_EQ(item->speed, 3.0 * files::kTransferChunkSize / 2.0);
  EXPECT_EQ(item->speedWindowBytes, 0);
  EXPECT_EQ(item->speedWindowStart, start + 2000);
  EXPECT_DOUBLE_EQ(item->progress, 0.4);
  EXPECT_EQ(published, 0) << "progress changes the entry in place";
}

TEST_F(TransferStateTest, ReceivedBytesNeverPassOneAndReachTheStream) {
  auto queue = c_.get(files::receiveQueueProvider);
  auto item = entry("a", 0, 1, 1000);
  queue->addItem(item);
  std::vector<double> values;
  auto sub = files::receiveProgressStream().listen([&](double v) { values.push_back(v); });
  queue->addReceivedBytes("a", 600);
  queue->addReceivedBytes("a", 600);
  queue->addReceivedBytes("nobody", 10);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return values.size() >= 2; }));
  testsupport::drainLoop();
  EXPECT_EQ(values, (std::vector<double>{0.6, 1.0}));
  EXPECT_DOUBLE_EQ(item->progress, 1.0);
}

TEST_F(TransferStateTest, AFailureAfterConnectingReadsAsLost) {
  struct Case {
    int before;
    int reported;
    int after;
  };
  const std::vector<Case> cases = {
      {files::kTransferConnected, files::kTransferFailed, files::kTransferLost},
      {files::kTransferRequested, files::kTransferFailed, files::kTransferFailed},
      {files::kTransferAnswered, files::kTransferFailed, files::kTransferFailed},
      {files::kTransferRequested, files::kTransferConnected, files::kTransferConnected},
      {files::kTransferLost, files::kTransferConnected, files::kTransferConnected},
      {files::kTransferLost, files::kTransferFailed, files::kTransferLost},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.before << " + " << k.reported);
    core::Container c;
    auto devices = c.get(files::transferDevicesProvider);
    auto a = std::make_shared<files::TransferDevice>();
    a->client.set_deviceid("dev-b");
    a->status = k.before;
    auto other = std::make_shared<files::TransferDevice>();
    other->client.set_deviceid("dev-c");
    devices->publish({a, other});
    devices->setDeviceStatus("dev-b", k.reported);
    EXPECT_EQ(a->status, k.after);
    EXPECT_EQ(other->status, files::kTransferRequested);

    auto friendConnection = c.get(files::transferFriendProvider);
    friendConnection->replace({.status = k.before});
    friendConnection->setFriendStatus(k.reported);
    EXPECT_EQ(friendConnection->state().status, k.after);
  }
}

TEST_F(TransferStateTest, ReceiverCancelUsesTheFriendsChannelForAFriendsItem) {
  auto devices = c_.get(files::transferDevicesProvider);
  auto device = std::make_shared<files::TransferDevice>();
  device->client.set_deviceid("dev-f");
  device->channel = TransferWorld::channel("device-channel");
  devices->publish({device});
  files::FriendConnectionState friendState;
  friendState.channel = TransferWorld::channel("friend-channel");
  friendState.deviceId = "dev-f";
  c_.get(files::transferFriendProvider)->replace(friendState);
  auto queue = c_.get(files::receiveQueueProvider);
  auto fromFriend = entry("f1", 0, 1, 10, "u-friend", "dev-f");
  auto fromOwn = entry("o1", 0, 1, 10, kMe, "dev-f");
  auto unreachable = entry("x1", 0, 1, 10, kMe, "dev-gone");
  queue->addItem(fromFriend);
  queue->addItem(fromOwn);
  queue->addItem(unreachable);

  files::cancelIncomingItem(c_, *fromFriend);
  files::cancelIncomingItem(c_, *fromOwn);
  files::cancelIncomingItem(c_, *unreachable);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return world_.sent.size() >= 2; }));
  testsupport::drainLoop();
  EXPECT_TRUE(queue->state().empty()) << "removed with or without a channel";
  ASSERT_EQ(world_.sent.size(), 2u);
  EXPECT_EQ(world_.sent[0].channelId, "friend-channel");
  EXPECT_EQ(world_.sent[0].text,
            R"({"type":"CANCEL","uuid":"f1","action":"receive","fileName":"n-f1"})");
  EXPECT_EQ(world_.sent[1].channelId, "device-channel");
}

TEST_F(TransferStateTest, DisconnectFriendClosesTheSessionsOfItsDeviceAndTellsThePeer) {
  world_.service.onJson("POST", files::kFileDisconnectPath, nullptr);
  auto friendConnection = c_.get(files::transferFriendProvider);
  proto::AddressBookInfo info;
  info.set_id("u-friend");
  world_.sessions.sessions = {{"s-friend", "u-friend", "dev-f", nullptr},
                              {"s-own", kMe, "dev-b", nullptr},
                              {"s-offered", "u-friend", "", nullptr}};

  // Not answered yet: no device id, so nothing is closed or posted.
  friendConnection->replace({.friendInfo = info, .status = files::kTransferRequested});
  friendConnection->disconnectFriend();
  EXPECT_TRUE(world_.sessions.closed.empty());
  EXPECT_FALSE(friendConnection->state().friendInfo);
  EXPECT_EQ(friendConnection->state().status, files::kTransferIdle);

  friendConnection->replace({.friendInfo = info, .channel = TransferWorld::channel("c"),
                             .deviceId = "dev-f", .status = files::kTransferConnected});
  friendConnection->disconnectFriend();
  EXPECT_EQ(world_.sessions.closed, std::vector<std::string>{"s-friend"});
  const auto& state = friendConnection->state();
  EXPECT_FALSE(state.friendInfo);
  EXPECT_FALSE(state.channel);
  EXPECT_EQ(state.deviceId, "");
  EXPECT_EQ(state.status, files::kTransferIdle);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !world_.service.requestsTo(files::kFileDisconnectPath).empty(); }));
  const auto request = world_.service.requestsTo(files::kFileDisconnectPath).front();
  EXPECT_EQ(request.body, R"({"deviceId":"dev-f","userId":"u-friend","sessionId":"s-friend"})");
  EXPECT_EQ(request.header("device-id"), transfertest::kMyDevice);

  // Without the sessions' owner the operation fails as the manager does.
  files::setTransferSessions(nullptr);
  EXPECT_THROW(friendConnection->disconnectFriend(), std::logic_error);
  files::setTransferSessions(&world_.sessions);
}

TEST_F(TransferStateTest, RefreshRecordsConnectedDevicesAndKeepsTheListWhenTheRequestFails) {
  auto devices = c_.get(files::transferDevicesProvider);
  auto connected = std::make_shared<files::TransferDevice>();
  connected->client.set_deviceid("dev-b");
  connected->status = files::kTransferConnected;
  auto failed = std::make_shared<files::TransferDevice>();
  failed->client.set_deviceid("dev-c");
  failed->status = files::kTransferFailed;
  devices->publish({failed, connected});
  const auto* before = &devices->state();

  // The stand-in has no answer for the clients yet: a 404, so nothing changes.
  core::blockOn(devices->buildDeviceTargets());
  EXPECT_EQ(devices->connectedDeviceIds(), std::vector<std::string>{"dev-b"});
  EXPECT_EQ(before, &devices->state());
  EXPECT_TRUE(world_.sessions.applied.empty());

  proto::UserClientsResponse answer;
  answer.mutable_header()->set_code(proto::CS_SUCCESS);
  answer.add_wsuserlogindata()->set_deviceid("dev-z");
  world_.service.onBytes("GET", "v1/user/clients", answer.SerializeAsString());
  core::blockOn(devices->buildDeviceTargets());
  ASSERT_EQ(world_.sessions.applied.size(), 1u);
  EXPECT_EQ(world_.sessions.applied[0].wsuserlogindata(0).deviceid(), "dev-z");
}

TEST(TransferPaths, SplitAndJoinKeepPlainPathsAndDropWhatClimbsOut) {
  struct Case {
    std::string path;
    std::vector<std::string> segments;
  };
  const std::vector<Case> splits = {
      {"a.txt", {"a.txt"}},
      {"相册/2024/海边.jpg", {"相册", "2024", "海边.jpg"}},
      {"a//b/", {"a", "b"}},
      {"", {}},
  };
  for (const auto& k : splits) {
    EXPECT_EQ(files::splitPath(k.path), k.segments) << k.path;
  }
  struct Join {
    std::vector<std::string> segments;
    std::string path;
  };
  const std::vector<Join> joins = {
      {{"相册", "2024", "海边.jpg"}, "相册/2024/海边.jpg"},
      {{"..", "..", ".bashrc"}, ".bashrc"},
      {{"", "etc", "passwd"}, "etc/passwd"},
      {{"a", ".", "b/../../c"}, "a"},
      {{}, ""},
  };
  for (const auto& k : joins) {
    EXPECT_EQ(files::joinPathParts(k.segments), k.path) << k.path;
  }
}

}  // namespace
