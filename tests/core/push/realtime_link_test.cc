#include "core/push/realtime_link.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/bus/event_bus.h"
#include "core/channels/platform_channel.h"
#include "core/push/push_records.h"
#include "core/session/session.h"
#include "engine/method_channel.h"
#include "tests/core/ws/ws_test_env.h"

namespace {

using namespace std::chrono_literals;
using wstest::WsTest;

std::string pushFrame(const std::string& msgId) {
  proto::PushMessage pushed;
  pushed.set_msgid(msgId);
  proto::WSMessage message;
  message.mutable_header()->set_cmd("push_message");
  message.mutable_data()->PackFrom(pushed);
  return message.SerializeAsString();
}

class RealtimeLinkTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    core::sessionToken = "token-1";
    core::sessionGeneration = 7;
    core::currentUser.Clear();
    core::currentUser.set_userid("u-1");
    core::platformName = "linux";
    core::deviceIdValue() = "device-1";
    sub_ = core::eventBus().on<core::WSMessage>([this](const core::WSMessage& m) {
      proto::PushMessage pushed;
      m.data().UnpackTo(&pushed);
      received_.push_back(pushed.msgid());
    });
  }
  void TearDown() override {
    core::sessionToken.clear();
    core::currentUser.Clear();
    core::deviceIdValue().clear();
    core::setPlatformMessenger(nullptr);
  }

  std::vector<nlohmann::json> logins() const {
    std::vector<nlohmann::json> out;
    for (const auto& f : clientFrames()) {
      if (f.value("cmd", "") == "login") out.push_back(f);
    }
    return out;
  }

  std::vector<std::string> received_;
  core::Subscription sub_;
};

TEST_F(RealtimeLinkTest, LogsInWithExactlyFourTextsBeforeTheFirstHeartbeat) {
  core::startRealtimeLink(*link_);
  ASSERT_TRUE(waitLinked());
  ASSERT_TRUE(waitUntil([&] { return framesWithCmd("heartbeat") == 1; }));
  const auto frames = clientFrames();
  ASSERT_EQ(frames.size(), 2u);
  // Read in wire order.
  const auto login = nlohmann::ordered_json::parse(service_->webSocketTexts().at(0));
  EXPECT_EQ(login["cmd"], "login");
  const nlohmann::ordered_json& data = login["data"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : data.items()) {
    keys.push_back(key);
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"userId", "token", "platform", "deviceId"}));
  EXPECT_EQ(nlohmann::json(data), (nlohmann::json{{"userId", "u-1"},
                                                  {"token", "token-1"},
                                                  {"platform", "linux"},
                                                  {"deviceId", "device-1"}}));

  // Every reconnect logs in again.
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  clock_.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return logins().size() == 2; }));
}

TEST_F(RealtimeLinkTest, PushedMessagesReachTheBusOnlyForTheSessionThatStartedTheLink) {
  core::startRealtimeLink(*link_);
  // Counts what the wiring was handed, dropped or not.
  int handed = 0;
  link_->onMessage = [&handed, wiring = link_->onMessage](const core::WsFrame& f) {
    ++handed;
    wiring(f);
  };
  ASSERT_TRUE(waitLinked());
  service_->pushBinary(pushFrame("m1"));
  ASSERT_TRUE(waitUntil([&] { return received_.size() == 1; }));

  // A new sign-in (same token text, new generation), then a sign-out.
  ++core::sessionGeneration;
  service_->pushBinary(pushFrame("m2"));
  ASSERT_TRUE(waitUntil([&] { return handed == 2; }));
  core::sessionToken.clear();
  service_->pushBinary(pushFrame("m3"));
  ASSERT_TRUE(waitUntil([&] { return handed == 3; }));
  testsupport::drainLoop();
  EXPECT_EQ(received_, (std::vector<std::string>{"m1"}));
  EXPECT_EQ(logCount("wsMessage.header.cmd"), 1);

  // The next session's wiring hears its own frames on the same link.
  core::sessionToken = "token-2";
  core::startRealtimeLink(*link_);
  service_->pushBinary(pushFrame("m4"));
  ASSERT_TRUE(waitUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_.back(), "m4");
  EXPECT_EQ(service_->webSocketConnections(), 1);
}

TEST_F(RealtimeLinkTest, NoLoginWhenTheSessionChangesWhileTheDeviceIdIsRead) {
  core::deviceIdValue().clear();
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  engine::MethodChannel plugin(messenger, "unique_device_id", engine::Side::Platform);
  std::shared_ptr<engine::Responder> pending;
  plugin.setMethodCallHandler(
      [&](const engine::MethodCall&, std::shared_ptr<engine::Responder> r) { pending = r; });

  core::startRealtimeLink(*link_);
  ASSERT_TRUE(waitUntil([&] { return pending != nullptr; }));
  // A new sign-in while the plugin has not answered.
  ++core::sessionGeneration;
  core::sessionToken = "token-2";
  pending->success("device-2");
  ASSERT_TRUE(waitLinked());
  ASSERT_TRUE(waitUntil([&] { return framesWithCmd("heartbeat") == 1; }));
  EXPECT_TRUE(logins().empty());
}

}  // namespace
