/*
 * Plays one voice message at a time through a process-wide player and mirrors which one in a state
 * holder. toggleVoicePlayback stops the old playback, then starts the new one with a listener that
 * marks or clears its message id. After a successful start a timer chain keeps reading position
 * and duration, and voicePlaybackProgress turns these into bubble values. Since every wait can be
 * overtaken by another start or stop, resumed code compares the current player or generation_
 * before touching shared state.
 */
#include "features/chat/voice_message_player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/nav/session_reset.h"
#include "core/channels/audio_player.h"
#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_load_slots.h"

namespace chat {

namespace {

constexpr char kVoiceHttp[] = "http://";
constexpr char kVoiceHttps[] = "https://";

bool voiceStartsWith(const std::string& text, const char* prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the text is
  // not scanned.
  return text.rfind(prefix, 0) == 0;
}

bool isNetworkVoice(const std::string& source) {
  return voiceStartsWith(source, kVoiceHttp) || voiceStartsWith(source, kVoiceHttps);
}

// The report of the message started last: a start names it, an end clears it while it
// still names it (a newer message may already be named).
VoiceMessagePlayer::Listener markPlayingMessage(
    std::weak_ptr<core::StateHolder<std::string>> holder, std::string msgId) {
  return [holder = std::move(holder), msgId = std::move(msgId)](bool playing) {
    std::shared_ptr<core::StateHolder<std::string>> mark = holder.lock();
    if (!mark) return;
    if (playing) {
      mark->set(msgId);
    } else if (mark->get() == msgId) {
      mark->set(std::string());
    }
  };
}

void resetVoiceBubble(VoiceBubble& bubble) {
  bubble.setDragging(false);
  bubble.setProgress(0);
  bubble.setPosition(0);
}

}  // namespace

const core::Provider<core::StateHolder<std::string>> playingVoiceMessageIdProvider =
    core::stateProvider("playingVoiceMessageIdProvider", std::string());

VoiceMessagePlayer& VoiceMessagePlayer::instance() {
  static auto* player = new VoiceMessagePlayer;  // lives for the process
  return *player;
}

void VoiceMessagePlayer::setListener(Listener listener) { listener_ = std::move(listener); }

void VoiceMessagePlayer::report(bool playing) {
  // Calls a copy, so a listener that replaces listener_ while running does not destroy itself.
  if (Listener listener = listener_) listener(playing);
}

// All shared state is cleared before the wait for release, so other callers meanwhile see no
// player. Detaching the state listener first makes the single report(false) the only one, and
// raising the generation invalidates polls and seeks still waiting.
core::Task<void> VoiceMessagePlayer::stopVoicePlayback() {
  if (!current_) co_return;
  std::shared_ptr<core::AudioPlayer> player = std::move(current_);
  current_.reset();
  player->setStateListener({});
  ++generation_;
  pollTimer_.cancel();
  playing_ = false;
  position_ = duration_ = std::chrono::milliseconds(0);
  report(false);
  try {
    auto release = player->release();
    co_await std::move(release);
  } catch (...) {
    core::appLog("释放语音播放器失败: " + core::describeError(std::current_exception()));
  }
}

core::Task<void> VoiceMessagePlayer::stopVoicePlaybackAndWait() {
  auto stop = stopVoicePlayback();
  co_await std::move(stop);
}

core::Task<bool> VoiceMessagePlayer::playVoiceMessage(std::string source, Listener listener) {
  auto stop = stopVoicePlayback();
  co_await std::move(stop);
  // Replaced only after the stop, so that the previous message's listener is the one that hears
  // its end.
  if (listener) listener_ = std::move(listener);
  auto player = std::make_shared<core::AudioPlayer>();
  current_ = player;
  const std::uint64_t generation = ++generation_;
  // The player stores this callback; a shared pointer in it would make the player own itself and
  // never be freed.
  std::weak_ptr<core::AudioPlayer> weak = player;
  player->setStateListener([this, weak] {
    if (auto changed = weak.lock()) onPlayerChanged(changed);
  });
  core::AudioHeaders headers;
  if (isNetworkVoice(source)) headers = core::refererHeaders();
  // co_await is not allowed inside a catch handler, so the exception is kept here and the release
  // is awaited after the try block.
  std::exception_ptr failure;
  try {
    auto load = player->initialize(source, std::move(headers));
    const std::chrono::milliseconds length = co_await std::move(load);
    // A stop meanwhile released this player and said so already.
    if (current_ != player) co_return false;
    duration_ = length;
    auto start = player->start();
    co_await std::move(start);
    if (current_ != player) co_return false;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // An error from a player that is no longer current is dropped, because whoever replaced it has
    // already taken over the shared state.
    if (current_ != player) co_return false;
    player->setStateListener({});
    current_.reset();
    ++generation_;
    playing_ = false;
    position_ = duration_ = std::chrono::milliseconds(0);
    try {
      auto release = player->release();
      co_await std::move(release);
    } catch (...) {
      core::appLog("释放语音播放器失败: " + core::describeError(std::current_exception()));
    }
    report(false);
    std::rethrow_exception(failure);
  }
  // Polling begins only once the start has succeeded, under this start's generation.
  schedulePoll(generation);
  co_return true;
}

core::Task<void> VoiceMessagePlayer::seekVoiceMessage(std::chrono::milliseconds position) {
  std::shared_ptr<core::AudioPlayer> player = current_;
  if (!player || !player->isInitialized()) co_return;
  const std::uint64_t generation = generation_;
  try {
    auto seek = player->seek(position);
    co_await std::move(seek);
    auto read = player->position();
    const std::chrono::milliseconds at = co_await std::move(read);
    // The position is stored only if no start or stop came in between; otherwise it belongs to an
    // earlier playback.
    if (generation == generation_) position_ = at;
  } catch (...) {
    core::appLog("语音跳转失败: " + core::describeError(std::current_exception()));
  }
}

void VoiceMessagePlayer::onPlayerChanged(const std::shared_ptr<core::AudioPlayer>& player) {
  // Ignores late notices from a replaced player; the comparison with playing_ below then lets only
  // real changes through to the listener.
  if (player != current_) return;
  const bool now = player->isPlaying();
  if (now == playing_) return;
  playing_ = now;
  report(now);
}

// Schedules a single read. Each poll arranges the next when it is done, so reads never overlap and
// a slow one just stretches the interval.
void VoiceMessagePlayer::schedulePoll(std::uint64_t generation) {
  pollTimer_ = core::clock().schedule(kVoicePollInterval, [this, generation] {
    poll(generation).detach();
  });
}

core::Task<void> VoiceMessagePlayer::poll(std::uint64_t generation) {
  std::shared_ptr<core::AudioPlayer> player = current_;
  // Once the message has ended (or failed) there is nothing more to follow.
  if (!player || generation != generation_ || !player->isInitialized()) co_return;
  try {
    auto read = player->position();
    const std::chrono::milliseconds at = co_await std::move(read);
    // Checked again after each wait, as a stop may have reset position_ and duration_ to 0 and an
    // old value must not overwrite them.
    if (generation != generation_) co_return;
    position_ = at;
    // Fills in a duration that was not known when loading finished; once it is positive it is not
    // asked for again.
    if (duration_.count() <= 0) {
      auto length = player->duration();
      const std::chrono::milliseconds total = co_await std::move(length);
      if (generation != generation_) co_return;
      duration_ = total;
    }
  } catch (...) {
    if (generation != generation_) co_return;
  }
  schedulePoll(generation);
}

std::string resolveVoiceSource(const std::string& audioUrl) {
  if (audioUrl.empty() || isNetworkVoice(audioUrl)) return audioUrl;
  // Nothing is inserted between base and key, so any separating slash must be in one of them.
  return core::cdnBases().audio + audioUrl;
}

core::Task<void> toggleVoicePlayback(core::Container& container,
                                     std::shared_ptr<VoiceBubble> bubble) {
  std::shared_ptr<core::StateHolder<std::string>> mark =
      container.get(playingVoiceMessageIdProvider);
  // Read before the stop, whose report clears the holder; read afterwards, the playing message
  // would look idle and start again instead of stopping.
  const std::string playingId = mark->get();
  VoiceMessagePlayer& player = VoiceMessagePlayer::instance();
  auto stop = player.stopVoicePlaybackAndWait();
  co_await std::move(stop);
  const std::string msgId = bubble->msgId();
  if (playingId == msgId) {
    mark->set(std::string());
    resetVoiceBubble(*bubble);
    co_return;
  }
  auto play = player.playVoiceMessage(resolveVoiceSource(bubble->audioUrl()),
                                      markPlayingMessage(mark, msgId));
  // An overtaken start leaves the holder alone, since it may already name a newer message.
  if (!co_await std::move(play)) co_return;
  mark->set(msgId);
  bubble->refresh();
}

core::Task<void> endVoiceSeek(std::shared_ptr<VoiceBubble> bubble, double value) {
  bubble->setDragging(false);
  bubble->setProgress(value);
  const std::int64_t length = std::max<std::int64_t>(1, bubble->audioDuration());
  // Rounds to the nearest second: 0.5 of 7 seconds is 3.5 and seeks to 4. Dragging was ended above
  // so that the final refresh is not held back by it.
  const std::int64_t seconds = std::llround(value * static_cast<double>(length));
  auto seek = VoiceMessagePlayer::instance().seekVoiceMessage(std::chrono::seconds(seconds));
  co_await std::move(seek);
  bubble->refresh();
}

std::optional<VoiceProgress> voicePlaybackProgress(std::int64_t audioDuration) {
  const VoiceMessagePlayer& player = VoiceMessagePlayer::instance();
  const std::int64_t durationMs = player.duration().count();
  if (durationMs <= 0) return std::nullopt;
  // A position read slightly past the end is limited to the duration, so progress never exceeds 1.
  // At 3700 of 10000 ms the result is 0.37 and, for a 10 second message, 3 whole seconds.
  const std::int64_t positionMs = std::clamp<std::int64_t>(player.position().count(), 0, durationMs);
  VoiceProgress progress;
  progress.progress = static_cast<double>(positionMs) / static_cast<double>(durationMs);
  progress.positionSeconds =
      audioDuration > 0 ? std::clamp<std::int64_t>(positionMs / 1000, 0, audioDuration) : 0;
  return progress;
}

void installVoicePlayback() {
  // Opening a chat and the chat page's disposal start the stop without waiting for it.
  chatLoadSlots().stopVoicePlayback = [](core::Container&) {
    VoiceMessagePlayer::instance().stopVoicePlaybackAndWait().detach();
  };
  // The stop is not awaited before the holder is discarded; a report arriving later finds its weak
  // reference empty or clears a holder someone still keeps.
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    VoiceMessagePlayer::instance().stopVoicePlaybackAndWait().detach();
    c.discard(playingVoiceMessageIdProvider);
  });
}

}  // namespace chat
