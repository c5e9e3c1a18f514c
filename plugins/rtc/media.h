// Local and remote media tracks of the WebRTC plugins, shared by the peer-to-peer engine
// and the LiveKit client. A track hands raw buffers (video I420, audio S16LE) to its sinks
// on a streaming thread; a disabled track hands black frames and silence instead, so a
// sender keeps its stream and the far side sees the picture go dark.
//
// Capture: one pipeline per device (camera, microphone, or the test sources when the
// capture source is "test"), ending in a tee with one branch per track; the pipeline ends
// with the device's last track.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/value.h"

namespace plugins::rtc {

inline constexpr const char* kCaptureSourceTest = "test";

enum class TrackKind { Audio, Video };
const char* trackKindName(TrackKind kind);

// What a video track measures in the pipeline: what webrtcbin's statistics leave out.
struct FrameCounters {
  std::uint64_t frames = 0;
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  std::uint64_t audioSamples = 0;
};

class MediaTrack : public std::enable_shared_from_this<MediaTrack> {
 public:
  // Called on a streaming thread with a buffer the sink may keep (it holds its own ref
  // only when it refs it) and the caps it is in.
  using Sink = std::function<void(GstBuffer*, GstCaps*)>;

  MediaTrack(std::string id, TrackKind kind, std::string label);
  virtual ~MediaTrack();

  const std::string& id() const { return id_; }
  TrackKind kind() const { return kind_; }
  const std::string& label() const { return label_; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool ended() const { return ended_; }
  // Ends the track: no more buffers reach its sinks; a local track releases its branch.
  virtual void stop();
  // Cameras move to the next camera (the test source: to the other facing); false when
  // there is none to move to, and for other tracks.
  virtual bool switchCamera() { return false; }
  // The capture branch whose buffers the track takes (null: any): after a camera switch
  // the old branch may still deliver a buffer or two, or live on for other tracks.
  void setFeeder(const void* branch) { feeder_ = branch; }
  bool takesFrom(const void* branch) const {
    const void* f = feeder_;
    return !f || f == branch;
  }

  int addSink(Sink sink);
  void removeSink(int token);
  // The caps of the latest buffer (null before the first); the caller unrefs.
  GstCaps* currentCaps() const;
  FrameCounters counters() const;

  // Streaming thread: a buffer from the source. Disabled: replaced by black or silence.
  void deliver(GstBuffer* buffer, GstCaps* caps);

 private:
  std::string id_;
  TrackKind kind_;
  std::string label_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> ended_{false};
  std::atomic<const void*> feeder_{nullptr};
  mutable std::mutex mutex_;
  std::map<int, Sink> sinks_;
  int nextToken_ = 1;
  GstCaps* caps_ = nullptr;
  FrameCounters counters_;
  gint64 rateStart_ = -1;  // monotonic microseconds
  std::uint64_t rateFrames_ = 0;
};

// Capture sizes of one getUserMedia video request (constraints of the W3C form, numbers
// or texts: {width: {min, ideal, max} | n, height, frameRate, facingMode, deviceId}).
struct VideoConstraints {
  int width = 640;
  int height = 480;
  int frameRate = 30;
  std::string facingMode = "user";
  std::string deviceId;
};

// Sound processing of a microphone on webrtcdsp, its high-pass filter and voice detection
// off. The echo canceller reads the process's playback path (plugins/rtc/playback.h), which
// starts before the microphone; one microphone at a time can hold it.
struct AudioProcessing {
  bool noiseSuppression = false;
  bool autoGainControl = false;
  bool echoCancellation = false;
  bool any() const { return noiseSuppression || autoGainControl || echoCancellation; }
};

class CaptureDevice;
class AudioPlayback;

// Opens tracks on shared capture devices. Main thread.
class MediaCapture {
 public:
  explicit MediaCapture(std::string captureSource) : captureSource_(std::move(captureSource)) {}
  ~MediaCapture();
  void setCaptureSource(std::string source) { captureSource_ = std::move(source); }
  // The sound output a canceller's playback path starts with (see AudioPlayback::acquire).
  void setAudioOutput(std::string output) { audioOutput_ = std::move(output); }

  // A new track on the device (opened on first use); null with `why` when it cannot start.
  std::shared_ptr<MediaTrack> openAudio(const std::string& deviceId, std::string& why,
                                        const AudioProcessing& processing = {});
  std::shared_ptr<MediaTrack> openVideo(const VideoConstraints& constraints, std::string& why);
  // A video track at the size the source gives, from a source pipeline of the caller's
  // (`source` ends where the conversion to I420 begins); one pipeline per key. `keepAlive`
  // (what the source reads from) is held until the pipeline has stopped.
  std::shared_ptr<MediaTrack> openVideoSource(const std::string& key, const std::string& source,
                                              const std::string& label, std::string& why,
                                              std::shared_ptr<void> keepAlive = nullptr);
  // Devices with a live pipeline.
  std::size_t openDevices() const;
  // Ends the device's pipeline when none of its tracks is live any more.
  void releaseIfIdle(const std::string& key);
  // Moves a camera track of this capture to the next camera; false when there is none.
  bool switchCamera(MediaTrack& track);

 private:
  std::shared_ptr<MediaTrack> open(TrackKind kind, const std::string& key,
                                   const std::string& description, const std::string& scaleCaps,
                                   const std::string& label, std::string& why,
                                   std::shared_ptr<AudioPlayback> farEnd = nullptr);
  std::string labelOf(TrackKind kind, const std::string& key) const;
  // The device key and pipeline of a camera request; false with `why` when refused.
  bool cameraSource(const VideoConstraints& c, std::string& key, std::string& description,
                    std::string& why) const;

  std::string captureSource_;
  std::string audioOutput_;
  std::map<std::string, std::shared_ptr<CaptureDevice>> devices_;
  std::vector<std::weak_ptr<MediaTrack>> handedOut_;
};

// A constraint's number: a number, a text holding one, or {exact, ideal, min, max} in that
// preference; `fallback` when none.
int constraintNumber(const engine::Value& constraint, int fallback);
// `video` of getUserMedia: true or a map of width, height, frameRate, facingMode, deviceId.
VideoConstraints parseVideoConstraints(const engine::Value& video);

// Pipelines this process made for media and peers and that are still alive (a close that
// frees everything brings it back to what it was).
int livePipelines();
// Tracks the pipeline for livePipelines(); call once per pipeline made.
void watchPipeline(GstElement* pipeline);
// Calls `visit` with each live pipeline (main thread; for inspection of the element graph).
void forEachLivePipeline(const std::function<void(GstElement*)>& visit);

// Posts `work` to the default main context (events from streaming threads).
void postToMain(std::function<void()> work);

}  // namespace plugins::rtc
