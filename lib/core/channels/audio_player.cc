#include "core/channels/audio_player.h"

#include <algorithm>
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
  bool initialized = false;
  bool playing = false;
  std::function<void()> listener;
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

  void attach(const std::shared_ptr<engine::Messenger>& messenger) { events_.attach(messenger); }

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
      player->initialized = false;
      player->playing = false;
    } else if (state == audio::kStatePlaying) {
      player->playing = true;
    }
    // A copy: the listener may remove itself or destroy the player.
    if (std::function<void()> listener = player->listener) listener();
  }

  PlatformEventHandler events_{kAudioPlayerChannel, audio::kOnState,
                               [this](const engine::Value& event) { route(event); }};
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

engine::Value headerArgument(const AudioHeaders& headers) {
  engine::ValueMap map;
  for (const auto& [name, value] : headers) map[name] = value;
  return map;
}

// Starts a new playback number: events and answers of earlier ones are stale from now on.
std::int64_t beginPlayback(AudioPlayer::Shared& player) {
  player.busy = true;
  player.initialized = false;
  player.playing = false;
  return ++player.playback;
}

// Sends "create" (idempotent, so every load starts with it: a player whose creation
// failed is tried again) and attaches the event router.
void prepareOn(AudioPlayer::Shared& player) {
  std::shared_ptr<engine::Messenger> messenger = platformMessenger();
  EventRouter::instance().attach(messenger);
  // Calls arrive in the order sent, so "create" needs no wait of its own (when it fails,
  // the next call fails too), and a stop() from now on comes after this call.
  if (messenger) {
    sendUnanswered(messenger, audio::kCreate, player.id);
    player.createdOn = messenger;
  }
}

Task<std::chrono::milliseconds> initializeOn(std::shared_ptr<AudioPlayer::Shared> player,
                                             std::string source, AudioHeaders headers) {
  const std::int64_t playback = beginPlayback(*player);
  try {
    prepareOn(*player);
    engine::Value arguments = engine::ValueMap{{kPlayerIdKey, player->id},
                                               {audio::kSourceKey, source},
                                               {audio::kPlaybackKey, playback},
                                               {audio::kHeadersKey, headerArgument(headers)}};
    auto loaded = invokePlatform(kAudioPlayerChannel, audio::kInitialize, std::move(arguments));
    engine::Value answer = co_await std::move(loaded);
    if (player->playback == playback) player->initialized = true;
    co_return std::chrono::milliseconds(answer[audio::kDurationKey].asInt());
  } catch (...) {
    if (player->playback == playback) player->busy = false;
    throw;
  }
}

Task<engine::Value> callOn(std::shared_ptr<AudioPlayer::Shared> player, const char* method,
                           engine::ValueMap arguments = {}) {
  arguments[kPlayerIdKey] = player->id;
  auto call = invokePlatform(kAudioPlayerChannel, method, std::move(arguments));
  engine::Value answer = co_await std::move(call);
  co_return answer;
}

Task<std::chrono::milliseconds> queryOn(std::shared_ptr<AudioPlayer::Shared> player,
                                        const char* method) {
  auto call = callOn(player, method);
  engine::Value answer = co_await std::move(call);
  co_return std::chrono::milliseconds(std::max<std::int64_t>(0, answer.asInt()));
}

Task<void> releaseOn(std::shared_ptr<AudioPlayer::Shared> player) {
  ++player->playback;
  player->busy = false;
  player->initialized = false;
  player->playing = false;
  std::shared_ptr<engine::Messenger> messenger = player->createdOn.lock();
  player->createdOn.reset();
  if (!messenger) co_return;
  auto call = callOn(player, audio::kRelease);
  co_await std::move(call);
}

Task<void> playOn(std::shared_ptr<AudioPlayer::Shared> player, std::string source,
                  AudioHeaders headers) {
  const std::int64_t playback = beginPlayback(*player);
  try {
    prepareOn(*player);
    engine::ValueMap arguments{
        {kPlayerIdKey, player->id}, {audio::kSourceKey, source}, {audio::kPlaybackKey, playback}};
    if (!headers.empty()) arguments[audio::kHeadersKey] = headerArgument(headers);
    auto started = invokePlatform(kAudioPlayerChannel, audio::kPlay, std::move(arguments));
    co_await std::move(started);
    if (player->playback == playback) player->initialized = true;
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

Task<void> AudioPlayer::play(std::string source, AudioHeaders headers) {
  return playOn(shared_, std::move(source), std::move(headers));
}

Task<std::chrono::milliseconds> AudioPlayer::initialize(std::string source, AudioHeaders headers) {
  return initializeOn(shared_, std::move(source), std::move(headers));
}

Task<void> AudioPlayer::start() {
  auto call = callOn(shared_, audio::kStart);
  co_await std::move(call);
}

Task<void> AudioPlayer::seek(std::chrono::milliseconds position) {
  auto call = callOn(shared_, audio::kSeek, {{audio::kPositionKey, std::int64_t(position.count())}});
  co_await std::move(call);
}

Task<std::chrono::milliseconds> AudioPlayer::position() { return queryOn(shared_, audio::kPosition); }

Task<std::chrono::milliseconds> AudioPlayer::duration() { return queryOn(shared_, audio::kDuration); }

Task<void> AudioPlayer::release() { return releaseOn(shared_); }

bool AudioPlayer::isInitialized() const { return shared_->initialized; }

bool AudioPlayer::isPlaying() const { return shared_->playing; }

void AudioPlayer::setStateListener(std::function<void()> listener) {
  shared_->listener = std::move(listener);
}

void AudioPlayer::stop() {
  if (auto messenger = shared_->createdOn.lock()) sendUnanswered(messenger, audio::kStop, id());
}

bool AudioPlayer::isIdle() const { return !shared_->busy; }

const std::string& AudioPlayer::id() const { return shared_->id; }

}  // namespace core
