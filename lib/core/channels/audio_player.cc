#include "core/channels/audio_player.h"

#include <cstdint>
#include <unordered_map>

#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"

namespace core {

struct AudioPlayer::Shared {
  std::string id;
  // Number of the latest play call; events of older playbacks are stale.
  std::int64_t playback = 0;
  bool busy = false;
  // The messenger whose plugin holds this player, for stop and release.
  std::weak_ptr<engine::Messenger> createdOn;
};

namespace {

using audio::kPlayerIdKey;

// The one App-side handler of the channel: hands each state event to its player.
class EventRouter {
 public:
  static EventRouter& instance() {
    static auto* router = new EventRouter;  // lives for the process, like the plugin
    return *router;
  }

  void attach(const std::shared_ptr<engine::Messenger>& messenger) {
    if (channel_ ? messenger == messenger_.lock() : !messenger) return;
    channel_.reset();
    messenger_ = messenger;
    if (!messenger) return;
    channel_ =
        std::make_unique<engine::MethodChannel>(messenger, kAudioPlayerChannel, engine::Side::App);
    channel_->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
          if (call.method != audio::kOnState) {
            responder->notImplemented();
            return;
          }
          responder->success();
          route(call.arguments);
        });
  }

  void add(const std::shared_ptr<AudioPlayer::Shared>& player) { players_[player->id] = player; }
  void remove(const std::string& id) { players_.erase(id); }

 private:
  void route(const engine::Value& event) {
    auto it = players_.find(event[kPlayerIdKey].asString());
    if (it == players_.end()) return;
    std::shared_ptr<AudioPlayer::Shared> player = it->second.lock();
    if (!player || event[audio::kPlaybackKey].asInt(-1) != player->playback) return;
    const std::string& state = event[audio::kStateKey].asString();
    if (state == audio::kStateCompleted || state == audio::kStateStopped ||
        state == audio::kStateError) {
      player->busy = false;
    }
  }

  std::weak_ptr<engine::Messenger> messenger_;
  std::unique_ptr<engine::MethodChannel> channel_;
  std::unordered_map<std::string, std::weak_ptr<AudioPlayer::Shared>> players_;
};

std::string nextPlayerId() {
  static std::uint64_t counter = 0;
  return "player-" + std::to_string(++counter);
}

engine::Value idArgument(const std::string& id) { return engine::ValueMap{{kPlayerIdKey, id}}; }

// Sends a call whose answer nobody waits for.
void sendUnanswered(const std::shared_ptr<engine::Messenger>& messenger, const char* method,
                    const std::string& id) {
  messenger->invoke(engine::Side::App, kAudioPlayerChannel,
                    engine::MethodCall{method, idArgument(id)}, {});
}

Task<void> playOn(std::shared_ptr<AudioPlayer::Shared> player, std::string source) {
  const std::int64_t playback = ++player->playback;
  player->busy = true;
  try {
    std::shared_ptr<engine::Messenger> messenger = platformMessenger();
    EventRouter::instance().attach(messenger);
    // Creating is idempotent, so every play starts with it: a player whose creation failed
    // is tried again. Calls arrive in the order sent, so "create" needs no wait of its own
    // (when it fails, "play" fails too), and a stop() from now on comes after this play.
    if (messenger) {
      sendUnanswered(messenger, audio::kCreate, player->id);
      player->createdOn = messenger;
    }
    engine::Value arguments = engine::ValueMap{
        {kPlayerIdKey, player->id}, {audio::kSourceKey, source}, {audio::kPlaybackKey, playback}};
    auto started = invokePlatform(kAudioPlayerChannel, audio::kPlay, std::move(arguments));
    co_await std::move(started);
  } catch (...) {
    if (player->playback == playback) player->busy = false;
    throw;
  }
}

}  // namespace

AudioPlayer::AudioPlayer() : shared_(std::make_shared<Shared>()) {
  shared_->id = nextPlayerId();
  EventRouter::instance().add(shared_);
}

AudioPlayer::~AudioPlayer() {
  EventRouter::instance().remove(shared_->id);
  if (auto messenger = shared_->createdOn.lock()) sendUnanswered(messenger, audio::kRelease, id());
}

Task<void> AudioPlayer::play(std::string source) { return playOn(shared_, std::move(source)); }

void AudioPlayer::stop() {
  if (auto messenger = shared_->createdOn.lock()) sendUnanswered(messenger, audio::kStop, id());
}

bool AudioPlayer::isIdle() const { return !shared_->busy; }

const std::string& AudioPlayer::id() const { return shared_->id; }

}  // namespace core
