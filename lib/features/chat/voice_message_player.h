// Voice messages: one app-wide player that plays at most one voice message at a time, the
// holder naming the message that plays, and the play and seek actions of a voice bubble.
//
//   co_await chat::toggleVoicePlayback(container, bubble);   // play, or stop when it plays
//   co_await chat::endVoiceSeek(bubble, 0.5);                // the slider was let go at half
//   if (auto p = chat::voicePlaybackProgress(bubble->audioDuration())) ...
//
// The player's reports concern the message started last, whether or not a bubble of it is
// shown: a start names it in playingVoiceMessageIdProvider, its end (or any stop) clears
// the holder when it still names it. A start overtaken by a newer start or a stop reports
// nothing. Main loop only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace core {
class AudioPlayer;
class Container;
}  // namespace core

namespace chat {

using namespace std::chrono_literals;

// How often the position of the playing message is read.
inline constexpr auto kVoicePollInterval = 200ms;

// The msgId of the voice message that plays; empty when none does.
extern const core::Provider<core::StateHolder<std::string>> playingVoiceMessageIdProvider;

class VoiceMessagePlayer {
 public:
  using Listener = std::function<void(bool playing)>;

  // Created at first use, for the whole process.
  static VoiceMessagePlayer& instance();

  // Drops the current player (after telling the listener "not playing") and waits until
  // the plugin has released it. Nothing when there is none.
  core::Task<void> stopVoicePlayback();
  core::Task<void> stopVoicePlaybackAndWait();
  // Stops what plays, then loads and starts `source` (http(s) sources are asked for with the
  // CDN's Referer; anything else is a local file). `listener`, when given, hears this
  // playback's changes from now on. True when this start is the one playing; false when a
  // newer start or a stop overtook it meanwhile (its player is released once, nothing is
  // reported). Fails when the source cannot be opened or played: the player is released and
  // the listener hears false.
  core::Task<bool> playVoiceMessage(std::string source, Listener listener = {});
  // Seeks the current player when it is loaded; otherwise nothing.
  core::Task<void> seekVoiceMessage(std::chrono::milliseconds position);

  void setListener(Listener listener);
  bool playing() const { return playing_; }
  bool hasPlayer() const { return current_ != nullptr; }
  // The current player's last read position and its duration (0 when not known).
  std::chrono::milliseconds position() const { return position_; }
  std::chrono::milliseconds duration() const { return duration_; }

 private:
  VoiceMessagePlayer() = default;
  void onPlayerChanged(const std::shared_ptr<core::AudioPlayer>& player);
  void report(bool playing);
  void schedulePoll(std::uint64_t generation);
  core::Task<void> poll(std::uint64_t generation);

  std::shared_ptr<core::AudioPlayer> current_;
  bool playing_ = false;
  Listener listener_;
  std::uint64_t generation_ = 0;  // raised by every start and stop
  std::chrono::milliseconds position_{0};
  std::chrono::milliseconds duration_{0};
  core::TimerHandle pollTimer_;
};

// The address a voice message plays from: empty stays empty, http:// and https:// ones are
// used as they are, anything else is a key joined to the audio CDN base.
std::string resolveVoiceSource(const std::string& audioUrl);

// What the voice actions need of a bubble. The audio bubble implements it; it must stay
// callable after its widget is gone (refresh then does nothing).
class VoiceBubble {
 public:
  virtual ~VoiceBubble() = default;
  virtual std::string msgId() const = 0;
  virtual std::string audioUrl() const = 0;
  // Seconds, as the message says (below 1 counts as 1 for seeking).
  virtual std::int64_t audioDuration() const = 0;
  virtual void setDragging(bool dragging) = 0;
  virtual void setProgress(double progress) = 0;
  virtual void setPosition(std::int64_t seconds) = 0;
  // Copies the player's progress into the bubble, when it is shown, not dragged and its
  // message plays (voicePlaybackProgress gives the values).
  virtual void refresh() = 0;
};

// The play/pause button: the playing message stops and its bubble goes back to 0; another
// message starts (the one that played stops first). A source that cannot be played fails
// the task and sets no mark.
core::Task<void> toggleVoicePlayback(core::Container& container,
                                     std::shared_ptr<VoiceBubble> bubble);
// The slider let go at `value` (0..1): seeks to value × the duration, in whole seconds.
core::Task<void> endVoiceSeek(std::shared_ptr<VoiceBubble> bubble, double value);

struct VoiceProgress {
  double progress = 0;               // 0..1
  std::int64_t positionSeconds = 0;  // 0..audioDuration
};
// The playing message's progress for a bubble of `audioDuration` seconds; none while the
// player does not know its duration.
std::optional<VoiceProgress> voicePlaybackProgress(std::int64_t audioDuration);

// Opening a chat and leaving the chat page stop playback; a sign-out stops it and clears
// the holder. Called by the chat feature's install.
void installVoicePlayback();

}  // namespace chat
