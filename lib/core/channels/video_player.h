// VideoController: one video of the runner's video-player plugin, seen from core code. Its
// frames land in an engine texture (textureId()) that ui::VideoView draws.
//
//   auto video = std::make_shared<core::VideoController>(url, core::refererHeaders());
//   co_await video->initialize();    // PlatformError when the source cannot be played
//   video->play();
//
// Channel "video_player" (app -> platform): "create" {source, headers} -> {textureId};
// "play", "pause", "dispose" {textureId}; "seekTo" {textureId, position ms}; "position"
// {textureId} -> ms. Events (platform -> app): "onEvent" {textureId, event} with event
// "initialized" {duration, width, height}, "completed" or "error" {message}. Dropping the
// controller disposes the video (not waited for). Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/async/task.h"

namespace core {

inline constexpr char kVideoPlayerChannel[] = "video_player";

struct VideoState {
  bool initialized = false;
  bool failed = false;
  std::string error;
  bool playing = false;
  bool completed = false;
  std::int64_t durationMs = -1;
  int width = 0;
  int height = 0;
};

// Starts hearing the plugin's events on the platform messenger (the start-up's video back
// end); initialize() does it too.
void attachVideoPlayer();

class VideoController {
 public:
  VideoController(std::string source, std::map<std::string, std::string> headers = {});
  ~VideoController();
  VideoController(const VideoController&) = delete;
  VideoController& operator=(const VideoController&) = delete;

  const std::string& source() const { return source_; }
  // Creates the video and waits for its first frame; fails with PlatformError when the
  // plugin refuses the source or reports an error first. Once only.
  Task<void> initialize();
  void play();
  void pause();
  void seekTo(std::int64_t positionMs);
  Task<std::int64_t> position();

  std::int64_t textureId() const;
  const VideoState& state() const;
  // Called after every change of state(); one listener (the page showing the video).
  void setOnChange(std::function<void()> onChange);

  struct Shared;

 private:
  void send(const char* method, std::int64_t extra = -1);

  std::string source_;
  std::map<std::string, std::string> headers_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace core
