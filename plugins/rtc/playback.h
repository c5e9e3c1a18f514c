// The process's one sound output. Remote audio tracks of every peer and room are inputs of
// one mixer, whose sum passes the echo probe that a microphone's canceller (webrtcdsp)
// reads as its far end, then the output device. The path runs while anything holds it: a
// remote audio input or a microphone with echo cancellation, so a process with no call has
// no playback pipeline.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <string>

#include "plugins/rtc/media.h"

namespace plugins::rtc {

inline constexpr const char* kAudioOutputNone = "none";
// The name webrtcdsp's `probe` property finds the probe by (a name is process-wide).
inline constexpr const char* kEchoProbeName = "larkbay_echo_probe";

class AudioPlayback : public std::enable_shared_from_this<AudioPlayback> {
 public:
  // The running path, started on first use with `output`: "" the default device, "none" no
  // sound (the probe still sees the mix), else an element description. Later callers share
  // it whatever they name, until the last lets go. Null with `why` when it cannot start.
  static std::shared_ptr<AudioPlayback> acquire(const std::string& output, std::string& why);
  // The running path, if any (for inspection).
  static std::shared_ptr<AudioPlayback> current();
  ~AudioPlayback();

  // One mixer input, fed S16LE 48 kHz mono buffers from any thread; gone with its last ref.
  class Input {
   public:
    ~Input();
    void push(GstBuffer* buffer);

   private:
    friend class AudioPlayback;
    std::shared_ptr<AudioPlayback> playback_;
    GstElement* src_ = nullptr;
    GstPad* mixerPad_ = nullptr;
  };
  std::shared_ptr<Input> addInput();
  // Plays `track`'s sound until the track stops.
  void play(MediaTrack& track);
  int inputs() const;

  // The canceller's hold on the probe: webrtcdsp takes a probe for itself, so only one
  // microphone at a time cancels echo. False when another holds it.
  bool claimProbe();
  void releaseProbe();

  GstElement* pipeline() const { return pipeline_; }

 private:
  AudioPlayback() = default;
  bool start(const std::string& output, std::string& why);

  mutable std::mutex mutex_;
  GstElement* pipeline_ = nullptr;
  GstElement* mixer_ = nullptr;
  int inputs_ = 0;
  bool probeClaimed_ = false;
};

}  // namespace plugins::rtc
