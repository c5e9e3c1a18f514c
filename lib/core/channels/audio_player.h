// AudioPlayer: one sound player of the runner's audio-player plugin, seen from core code.
//
//   core::AudioPlayer player;                          // idle; nothing sent yet
//   if (player.isIdle()) player.play(ui::assetPath("voice/message.mp3")).detach();
//
// Each object has its own player id on the "audio_player" channel. Every play first asks
// the plugin to create that player (a no-op when it exists); the object releases it when
// it goes (not waited for). The
// object is busy from play() until the plugin reports that this playback completed, was
// stopped or failed; a play call the plugin refuses leaves it idle. Events of an earlier
// playback, or of a player already destroyed, are ignored. Main loop only.
//
// Channel methods (app -> platform), arguments in a map:
//   "create"  {playerId}                         the player, unless it exists already
//   "play"    {playerId, source, playback}       source: absolute path, file:// or http(s)://
//   "stop"    {playerId}
//   "release" {playerId}
//   "state"   {playerId} -> "idle" | "playing" | "completed" | "stopped" | "error"
// Events (platform -> app): "onState" {playerId, playback, state, message?} with state
// "playing", "completed", "stopped" or "error"; playback echoes the play call's number.
#pragma once

#include <memory>
#include <string>

#include "core/async/task.h"

namespace core {

inline constexpr char kAudioPlayerChannel[] = "audio_player";

namespace audio {
inline constexpr char kCreate[] = "create";
inline constexpr char kPlay[] = "play";
inline constexpr char kStop[] = "stop";
inline constexpr char kRelease[] = "release";
inline constexpr char kState[] = "state";
inline constexpr char kOnState[] = "onState";

inline constexpr char kPlayerIdKey[] = "playerId";
inline constexpr char kSourceKey[] = "source";
inline constexpr char kPlaybackKey[] = "playback";
inline constexpr char kStateKey[] = "state";
inline constexpr char kMessageKey[] = "message";

inline constexpr char kStateIdle[] = "idle";
inline constexpr char kStatePlaying[] = "playing";
inline constexpr char kStateCompleted[] = "completed";
inline constexpr char kStateStopped[] = "stopped";
inline constexpr char kStateError[] = "error";
}  // namespace audio

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Starts `source` (an absolute file path or a file:// or http(s):// URI), replacing what
  // plays. Completes when the plugin has taken the call; fails with PlatformError when it
  // refuses it. The task holds no reference to this object: it may be detached and the
  // player destroyed meanwhile.
  Task<void> play(std::string source);
  // Stops the current playback; the player turns idle when the plugin reports it.
  void stop();
  bool isIdle() const;

  const std::string& id() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace core
