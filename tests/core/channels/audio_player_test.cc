#include "core/channels/audio_player.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"
#include "tests/support/loop.h"

namespace {

using engine::Value;
using engine::ValueMap;

// The plugin's end of the channel: records calls, answers them, sends state events.
class FakeAudioPlugin {
 public:
  explicit FakeAudioPlugin(std::shared_ptr<engine::Messenger> messenger)
      : channel_(std::move(messenger), core::kAudioPlayerChannel, engine::Side::Platform) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          calls.push_back(call);
          if (call.method == "play" && refusePlay) {
            r->error("play_failed", "no such file");
          } else {
            r->success();
          }
        });
  }

  void send(const std::string& playerId, std::int64_t playback, const std::string& state) {
    channel_.invokeMethod(
        "onState", ValueMap{{"playerId", playerId}, {"playback", playback}, {"state", state}});
    testsupport::drainLoop();
  }
  // The playback number of the last play call for `playerId`.
  std::int64_t lastPlayback(const std::string& playerId) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->method == "play" && it->arguments["playerId"].asString() == playerId) {
        return it->arguments["playback"].asInt();
      }
    }
    ADD_FAILURE() << "no play for " << playerId;
    return -1;
  }
  std::vector<std::string> methodsFor(const std::string& playerId) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.arguments["playerId"].asString() == playerId) out.push_back(c.method);
    }
    return out;
  }

  std::vector<engine::MethodCall> calls;
  bool refusePlay = false;

 private:
  engine::MethodChannel channel_;
};

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { core::setPlatformMessenger(messenger_); }
  void TearDown() override {
    testsupport::drainLoop();
    core::setPlatformMessenger(nullptr);
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  FakeAudioPlugin plugin_{messenger_};
};

TEST_F(AudioPlayerTest, BusyFromPlayUntilThePluginReportsTheEnd) {
  core::AudioPlayer player;
  EXPECT_TRUE(player.isIdle());
  EXPECT_TRUE(plugin_.calls.empty());  // nothing is made before the first play

  for (const char* end : {"completed", "error", "stopped"}) {
    core::blockOn(player.play("/sounds/message.mp3"));
    EXPECT_FALSE(player.isIdle()) << end;
    const std::int64_t playback = plugin_.lastPlayback(player.id());
    plugin_.send(player.id(), playback, "playing");
    EXPECT_FALSE(player.isIdle()) << end;
    plugin_.send(player.id(), playback, end);
    EXPECT_TRUE(player.isIdle()) << end;
  }
  const engine::MethodCall& play = plugin_.calls.back();
  EXPECT_EQ(play.arguments["source"].asString(), "/sounds/message.mp3");
  EXPECT_EQ(plugin_.methodsFor(player.id()),
            (std::vector<std::string>{"create", "play", "create", "play", "create", "play"}));
}

TEST_F(AudioPlayerTest, StopReachesThePluginAfterThePlay) {
  core::AudioPlayer player;
  player.stop();  // nothing made yet: nothing to stop
  EXPECT_TRUE(plugin_.calls.empty());

  player.play("/sounds/message.mp3").detach();
  player.stop();
  testsupport::drainLoop();
  EXPECT_EQ(plugin_.methodsFor(player.id()), (std::vector<std::string>{"create", "play", "stop"}));
  EXPECT_FALSE(player.isIdle());  // until the plugin says it stopped
  plugin_.send(player.id(), plugin_.lastPlayback(player.id()), "stopped");
  EXPECT_TRUE(player.isIdle());
}

TEST_F(AudioPlayerTest, AFailedPlayLeavesItIdle) {
  core::AudioPlayer player;
  plugin_.refusePlay = true;
  EXPECT_THROW(core::blockOn(player.play("/missing.mp3")), core::PlatformError);
  EXPECT_TRUE(player.isIdle());

  plugin_.refusePlay = false;
  core::blockOn(player.play("/sounds/message.mp3"));
  EXPECT_FALSE(player.isIdle());

  core::setPlatformMessenger(nullptr);
  core::AudioPlayer unbound;
  try {
    core::blockOn(unbound.play("/sounds/message.mp3"));
    ADD_FAILURE() << "played without an engine";
  } catch (const core::PlatformError& e) {
    EXPECT_EQ(e.code(), "no_messenger");
  }
  EXPECT_TRUE(unbound.isIdle());
}

TEST_F(AudioPlayerTest, EventsReachOnlyTheirPlayerAndPlayback) {
  core::AudioPlayer a;
  core::AudioPlayer b;
  ASSERT_NE(a.id(), b.id());
  core::blockOn(a.play("/a.mp3"));
  const std::int64_t first = plugin_.lastPlayback(a.id());
  core::blockOn(a.play("/a2.mp3"));  // replaces the first sound
  core::blockOn(b.play("/b.mp3"));

  plugin_.send(a.id(), first, "completed");  // late news of the replaced sound
  EXPECT_FALSE(a.isIdle());
  plugin_.send(b.id(), plugin_.lastPlayback(b.id()), "completed");
  EXPECT_TRUE(b.isIdle());
  EXPECT_FALSE(a.isIdle());
  plugin_.send("player-unknown", 1, "completed");
  EXPECT_FALSE(a.isIdle());
  plugin_.send(a.id(), plugin_.lastPlayback(a.id()), "completed");
  EXPECT_TRUE(a.isIdle());
}

TEST_F(AudioPlayerTest, APlayerDestroyedBeforeItsEventsIsReleasedAndSafe) {
  std::string id;
  std::int64_t playback = 0;
  {
    core::AudioPlayer player;
    id = player.id();
    core::blockOn(player.play("/sounds/message.mp3"));
    playback = plugin_.lastPlayback(id);
    // A play still on its way when the object goes.
    player.play("/sounds/again.mp3").detach();
  }
  plugin_.send(id, playback, "completed");
  plugin_.send(id, playback + 1, "error");
  EXPECT_EQ(plugin_.methodsFor(id),
            (std::vector<std::string>{"create", "play", "create", "play", "release"}));

  std::string neverId;
  {
    core::AudioPlayer never;
    neverId = never.id();
  }
  testsupport::drainLoop();
  EXPECT_TRUE(plugin_.methodsFor(neverId).empty());  // never played: nothing to release
}

}  // namespace
