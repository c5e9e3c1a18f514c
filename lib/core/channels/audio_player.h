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
// A voice message is loaded first and started once it can play, so its duration is known
// and it can seek:
//
//   auto duration = co_await player.initialize(url, {{"Referer", origin}});
//   co_await player.start();
//   co_await player.seek(12s);
//   std::chrono::milliseconds at = co_await player.position();
//   co_await player.release();
//
// Channel methods (app -> platform), arguments in a map:
//   "create"     {playerId}                      the player, unless it exists already
//   "play"       {playerId, source, playback, headers?}  source: absolute path, file:// or
//                                                http(s)://; headers: text map for http(s)
//   "initialize" {playerId, source, playback, headers?} -> {duration}  (ms, 0 unknown)
//   "start"      {playerId}
//   "seek"       {playerId, position}            ms
//   "position"   {playerId} -> ms;  "duration" {playerId} -> ms
//   "stop"       {playerId}
//   "release"    {playerId}
//   "state"      {playerId} -> "idle" | "ready" | "playing" | "completed" | "stopped" | "error"
// Events (platform -> app): "onState" {playerId, playback, state, message?} with state
// "playing", "completed", "stopped" or "error"; playback echoes the play call's number.
#pragma once

#include <chrono>
#include <functional>
#include <map>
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
inline constexpr char kInitialize[] = "initialize";
inline constexpr char kStart[] = "start";
inline constexpr char kSeek[] = "seek";
inline constexpr char kPosition[] = "position";
inline constexpr char kDuration[] = "duration";
inline constexpr char kOnState[] = "onState";

inline constexpr char kPlayerIdKey[] = "playerId";
inline constexpr char kSourceKey[] = "source";
inline constexpr char kPlaybackKey[] = "playback";
inline constexpr char kStateKey[] = "state";
inline constexpr char kMessageKey[] = "message";
inline constexpr char kHeadersKey[] = "headers";
inline constexpr char kPositionKey[] = "position";
inline constexpr char kDurationKey[] = "duration";

inline constexpr char kStateIdle[] = "idle";
inline constexpr char kStateReady[] = "ready";
inline constexpr char kStatePlaying[] = "playing";
inline constexpr char kStateCompleted[] = "completed";
inline constexpr char kStateStopped[] = "stopped";
inline constexpr char kStateError[] = "error";
}  // namespace audio

// Request headers of a network source (the CDN's Referer).
using AudioHeaders = std::map<std::string, std::string>;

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
  Task<void> play(std::string source, AudioHeaders headers = {});
  // Loads `source` without starting it, replacing what plays; completes with its duration
  // (0 when the source does not say) once it can start, or fails with PlatformError (a
  // source that cannot be opened, or "interrupted" when replaced or released meanwhile).
  Task<std::chrono::milliseconds> initialize(std::string source, AudioHeaders headers = {});
  // Starts what initialize() loaded; PlatformError when nothing is loaded.
  Task<void> start();
  Task<void> seek(std::chrono::milliseconds position);
  // Where the playback is, and how long it is (0 when not known or nothing plays).
  Task<std::chrono::milliseconds> position();
  Task<std::chrono::milliseconds> duration();
  // Frees the plugin's player and waits for it; a later call creates it again.
  Task<void> release();
  // Stops the current playback; the player turns idle when the plugin reports it.
  void stop();
  bool isIdle() const;
  // Between initialize()'s success (or play()) and the end of that playback.
  bool isInitialized() const;
  // From the plugin's "playing" event until the playback ends.
  bool isPlaying() const;
  // Called after each state event of the current playback (none: removes it). It may
  // destroy this object.
  void setStateListener(std::function<void()> listener);

  const std::string& id() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace core
