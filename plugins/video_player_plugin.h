// Video player: GStreamer's playbin per video on channel "video_player"; the decoded frames
// go into a texture of engine::TextureRegistry that the application draws.
//   "create"  {source, headers?} -> {textureId}  source: absolute path or http(s):// URI;
//             headers (a map) go with every HTTP request (the CDN needs its Referer)
//   "play" / "pause" / "dispose"  {textureId}
//   "seekTo"  {textureId, position}  milliseconds
//   "position" / "duration" {textureId} -> milliseconds (-1 while unknown)
// Events go to the application as "onEvent" {textureId, event, ...} on the same channel:
// "initialized" {duration, width, height} once the first frame is ready, "completed" at the
// end, "error" {message} when the source cannot be opened or decoded.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kVideoPlayerChannel = "video_player";
inline constexpr const char* kDefaultVideoAudioSink = "autoaudiosink";

class VideoPlayerPlugin {
 public:
  // `audioSink`: a GStreamer element description for the sound, e.g. "fakesink" in tests.
  explicit VideoPlayerPlugin(std::shared_ptr<engine::Messenger> messenger,
                             std::string audioSink = kDefaultVideoAudioSink);
  ~VideoPlayerPlugin();
  VideoPlayerPlugin(const VideoPlayerPlugin&) = delete;
  VideoPlayerPlugin& operator=(const VideoPlayerPlugin&) = delete;

  struct Video;
  void sendEvent(std::int64_t textureId, engine::ValueMap event);

 private:
  void handle(const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder);
  void create(const engine::Value& arguments, engine::Responder& responder);
  void dispose(std::int64_t textureId);

  engine::MethodChannel channel_;
  std::string audioSink_;
  std::map<std::int64_t, std::unique_ptr<Video>> videos_;
};

void videoPlayerPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
