// Audio player: short sounds and voice clips through GStreamer's playbin, one pipeline per
// player id, on channel "audio_player".
//   "create"     {playerId}                    makes the player (again: nothing happens)
//   "play"       {playerId, source, playback, headers?}  source: absolute path, file:// or
//                                              http(s)://; headers go on a network source
//   "initialize" {playerId, source, playback, headers?} -> {duration}: loads the source
//                paused and answers once it can start (duration in ms, 0 when unknown)
//   "start"      {playerId}                    starts what "initialize" loaded
//   "seek"       {playerId, position}          position in ms, while loaded or playing
//   "position"   {playerId} -> ms;  "duration" {playerId} -> ms (0 when unknown)
//   "stop"       {playerId}
//   "release"    {playerId}
//   "state"      {playerId} -> "idle" | "ready" | "playing" | "completed" | "stopped" | "error"
// The plugin tells the application how each playback goes by calling "onState"
// {playerId, playback, state, message?} on the same channel: "playing" once sound flows,
// then one of "completed", "stopped" or "error" (message says why). A playback replaced or
// released before it was loaded fails its "initialize" with "interrupted". Bus messages are read
// through a bus watch on the main context; a missing sound device is an error state.
// GStreamer starts at the first call, on a worker thread (a first start builds its plugin
// registry, which takes long); calls made meanwhile wait and are answered in order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kAudioPlayerChannel = "audio_player";
inline constexpr const char* kDefaultAudioSink = "autoaudiosink";

class AudioPlayerPlugin {
 public:
  // `sink` is a GStreamer element description for the audio output of every player,
  // e.g. "fakesink sync=true" in tests.
  explicit AudioPlayerPlugin(std::shared_ptr<engine::Messenger> messenger,
                             std::string sink = kDefaultAudioSink);
  ~AudioPlayerPlugin();
  AudioPlayerPlugin(const AudioPlayerPlugin&) = delete;
  AudioPlayerPlugin& operator=(const AudioPlayerPlugin&) = delete;

  struct Player;
  // Sends the "onState" event of `player`'s current playback.
  void report(const Player& player, const std::string& message = "");

 private:
  enum class Start { notStarted, starting, done };
  using PendingCall = std::pair<engine::MethodCall, std::shared_ptr<engine::Responder>>;

  void handle(const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder);
  void dispatch(const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder);
  void startGstreamer();
  void gstreamerStarted(std::string error);
  void create(const std::string& id, engine::Responder& responder);
  void play(Player& player, const engine::Value& arguments, engine::Responder& responder);
  void initialize(Player& player, const engine::Value& arguments,
                  std::shared_ptr<engine::Responder> responder);
  void start(Player& player, engine::Responder& responder);
  void seek(Player& player, const engine::Value& arguments, engine::Responder& responder);
  void stop(Player& player);

  engine::MethodChannel channel_;
  std::string sink_;
  Start start_ = Start::notStarted;
  std::string initError_;             // why GStreamer could not start, "" when it did
  std::vector<PendingCall> pending_;  // calls made while GStreamer starts
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the start's answer checks it
  std::map<std::string, std::unique_ptr<Player>> players_;
};

void audioPlayerPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
