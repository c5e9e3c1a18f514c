// The voice tests' world: a container with the holder, the settings pointing the audio
// base and the web origin at the test's CDN, and a bubble double that records what the
// actions did to it. Either the real audio plugin (fakesink in real time) or a scripted
// plugin stands behind the "audio_player" channel.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/channels/audio_player.h"
#include "core/channels/platform_channel.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/state/container.h"
#include "engine/method_channel.h"
#include "features/chat/voice_message_player.h"
#include "tests/support/loop.h"

namespace voicetest {

class FakeBubble : public chat::VoiceBubble {
 public:
  FakeBubble(std::string msgId, std::string url, std::int64_t seconds)
      : msgId_(std::move(msgId)), url_(std::move(url)), seconds_(seconds) {}
  std::string msgId() const override { return msgId_; }
  std::string audioUrl() const override { return url_; }
  std::int64_t audioDuration() const override { return seconds_; }
  void setDragging(bool dragging) override { this->dragging = dragging; }
  void setProgress(double progress) override { this->progress = progress; }
  void setPosition(std::int64_t seconds) override { position = seconds; }
  void refresh() override { ++refreshes; }

  bool dragging = true;
  double progress = 0.5;
  std::int64_t position = 7;
  int refreshes = 0;

 private:
  std::string msgId_;
  std::string url_;
  std::int64_t seconds_;
};

// A plugin whose answers the test gives: "initialize" waits until answerLoad (or fails at
// once for a source in `unplayable`), "start" reports "playing", "release" fails a load
// still waiting, as the real plugin does.
class ScriptedAudioPlugin {
 public:
  struct Call {
    std::string method;
    std::string playerId;
    engine::Value arguments;
  };

  explicit ScriptedAudioPlugin(std::shared_ptr<engine::Messenger> messenger)
      : channel_(std::move(messenger), core::kAudioPlayerChannel, engine::Side::Platform) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          handle(call, std::move(r));
        });
  }

  std::vector<Call> calls;
  std::vector<std::string> unplayable;
  std::int64_t positionMs = 0;

  int count(const std::string& method, const std::string& playerId = "") const {
    int n = 0;
    for (const Call& c : calls) n += c.method == method && (playerId.empty() || c.playerId == playerId);
    return n;
  }
  // The players asked to load, in order.
  std::vector<std::string> loaded() const {
    std::vector<std::string> ids;
    for (const Call& c : calls) {
      if (c.method == core::audio::kInitialize) ids.push_back(c.playerId);
    }
    return ids;
  }
  const Call* lastLoad() const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->method == core::audio::kInitialize) return &*it;
    }
    return nullptr;
  }
  bool waiting(const std::string& playerId) const { return loads_.count(playerId) != 0; }
  void answerLoad(const std::string& playerId, std::int64_t durationMs) {
    auto it = loads_.find(playerId);
    ASSERT_NE(it, loads_.end()) << playerId;
    auto responder = std::move(it->second.responder);
    loads_.erase(it);
    responder->success(engine::ValueMap{{core::audio::kDurationKey, durationMs}});
  }
  // The playback of `playerId` ends by itself.
  void finish(const std::string& playerId) { event(playerId, core::audio::kStateCompleted); }

 private:
  struct Load {
    std::int64_t playback = 0;
    std::shared_ptr<engine::Responder> responder;
  };

  void handle(const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
    const std::string id = call.arguments[core::audio::kPlayerIdKey].asString();
    calls.push_back({call.method, id, call.arguments});
    if (call.method == core::audio::kInitialize) {
      playbacks_[id] = call.arguments[core::audio::kPlaybackKey].asInt();
      const std::string source = call.arguments[core::audio::kSourceKey].asString();
      for (const std::string& bad : unplayable) {
        if (bad == source) {
          r->error("open_failed", "Not Found");
          return;
        }
      }
      loads_[id] = Load{playbacks_[id], std::move(r)};
    } else if (call.method == core::audio::kStart) {
      r->success();
      event(id, core::audio::kStatePlaying);
    } else if (call.method == core::audio::kRelease) {
      loads_.erase(id);  // its responder fails the load
      r->success();
    } else if (call.method == core::audio::kPosition) {
      r->success(positionMs);
    } else {
      r->success(std::int64_t{0});
    }
  }

  void event(const std::string& id, const char* state) {
    channel_.invokeMethod(core::audio::kOnState,
                          engine::ValueMap{{core::audio::kPlayerIdKey, id},
                                           {core::audio::kPlaybackKey, playbacks_[id]},
                                           {core::audio::kStateKey, std::string(state)}});
  }

  engine::MethodChannel channel_;
  std::map<std::string, Load> loads_;
  std::map<std::string, std::int64_t> playbacks_;
};

class VoiceTestBase : public ::testing::Test {
 protected:
  void useAudioBase(const std::string& base, const std::string& origin) {
    core::Settings s = core::settings();
    s.audioCdnBase = base;
    s.webSiteOrigin = origin;
    core::setSettings(s);
    core::resetCdnBases();
  }

  void TearDown() override {
    core::blockOn(chat::VoiceMessagePlayer::instance().stopVoicePlaybackAndWait());
    chat::VoiceMessagePlayer::instance().setListener({});
    testsupport::drainLoop();
    container_.reset();
    core::setPlatformMessenger(nullptr);
  }

  std::string playingId() { return container_->get(chat::playingVoiceMessageIdProvider)->get(); }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<core::Container> container_ = std::make_unique<core::Container>();
};

}  // namespace voicetest
