#include "plugins/rtc/playback.h"

#include <gst/app/gstappsrc.h>

namespace plugins::rtc {

namespace {

constexpr const char* kPlaybackCaps =
    "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";
// What an input may queue before its oldest sound is dropped: 200 ms.
constexpr guint64 kInputQueueBytes = 48000 * 2 / 5;
// How long the mixer waits for a late input before it plays without it.
constexpr guint64 kMixerLatencyNs = 40 * GST_MSECOND;

std::mutex gCurrentMutex;
std::weak_ptr<AudioPlayback> gCurrent;

}  // namespace

std::shared_ptr<AudioPlayback> AudioPlayback::acquire(const std::string& output,
                                                      std::string& why) {
  std::lock_guard lock(gCurrentMutex);
  if (auto running = gCurrent.lock()) return running;
  std::shared_ptr<AudioPlayback> playback(new AudioPlayback());
  if (!playback->start(output, why)) return nullptr;
  gCurrent = playback;
  return playback;
}

std::shared_ptr<AudioPlayback> AudioPlayback::current() {
  std::lock_guard lock(gCurrentMutex);
  return gCurrent.lock();
}

bool AudioPlayback::start(const std::string& output, std::string& why) {
  const std::string sink = output == kAudioOutputNone ? "fakesink sync=false"
                           : output.empty()           ? "autoaudiosink"
                                                      : output;
  // A silent input keeps the mix (and so the probe's far end) running between voices.
  const std::string description =
      std::string("audiotestsrc is-live=true wave=silence samplesperbuffer=480 ! ") +
      kPlaybackCaps + " ! audiomixer name=mix latency=" + std::to_string(kMixerLatencyNs) +
      " ! " + kPlaybackCaps + " ! webrtcechoprobe name=" + kEchoProbeName +
      " ! audioconvert ! audioresample ! " + sink;
  GError* error = nullptr;
  pipeline_ = gst_parse_launch(description.c_str(), &error);
  if (!pipeline_) {
    why = error ? error->message : "the playback pipeline cannot be built";
    g_clear_error(&error);
    return false;
  }
  g_clear_error(&error);
  gst_object_ref_sink(pipeline_);
  watchPipeline(pipeline_);
  // Nobody reads its messages (an input that leaves reports its unlinked source).
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  mixer_ = gst_bin_get_by_name(GST_BIN(pipeline_), "mix");
  if (!mixer_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    why = "the sound output cannot start";
    return false;
  }
  return true;
}

AudioPlayback::~AudioPlayback() {
  if (mixer_) gst_object_unref(mixer_);
  if (pipeline_) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
}

std::shared_ptr<AudioPlayback::Input> AudioPlayback::addInput() {
  auto input = std::make_shared<Input>();
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  if (!src) return nullptr;
  GstCaps* caps = gst_caps_from_string(kPlaybackCaps);
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp",
               TRUE, "max-bytes", kInputQueueBytes, nullptr);
  gst_caps_unref(caps);
  gst_util_set_object_arg(G_OBJECT(src), "leaky-type", "downstream");
  std::lock_guard lock(mutex_);
  GstPad* mixerPad = gst_element_request_pad_simple(mixer_, "sink_%u");
  GstPad* srcPad = gst_element_get_static_pad(src, "src");
  gst_bin_add(GST_BIN(pipeline_), src);
  const bool linked = mixerPad && gst_pad_link(srcPad, mixerPad) == GST_PAD_LINK_OK;
  gst_object_unref(srcPad);
  if (!linked) {
    gst_bin_remove(GST_BIN(pipeline_), src);
    if (mixerPad) {
      gst_element_release_request_pad(mixer_, mixerPad);
      gst_object_unref(mixerPad);
    }
    return nullptr;
  }
  gst_element_sync_state_with_parent(src);
  input->playback_ = shared_from_this();
  input->src_ = GST_ELEMENT(gst_object_ref(src));
  input->mixerPad_ = mixerPad;
  ++inputs_;
  return input;
}

void AudioPlayback::play(MediaTrack& track) {
  auto input = addInput();
  if (!input) return;
  // The sink owns the input: a stopped track leaves the mix.
  track.addSink([input](GstBuffer* buffer, GstCaps*) { input->push(buffer); });
}

int AudioPlayback::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool AudioPlayback::claimProbe() {
  std::lock_guard lock(mutex_);
  if (probeClaimed_) return false;
  probeClaimed_ = true;
  return true;
}

void AudioPlayback::releaseProbe() {
  std::lock_guard lock(mutex_);
  probeClaimed_ = false;
}

AudioPlayback::Input::~Input() {
  if (!src_) return;
  std::lock_guard lock(playback_->mutex_);
  // The mixer's pad goes first: it wakes the input's thread out of a push the mixer holds,
  // which a stopping source would wait for.
  gst_element_release_request_pad(playback_->mixer_, mixerPad_);
  gst_object_unref(mixerPad_);
  gst_element_set_state(src_, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(playback_->pipeline_), src_);
  gst_object_unref(src_);
  --playback_->inputs_;
}

void AudioPlayback::Input::push(GstBuffer* buffer) {
  // The sound only: the buffer's times are another pipeline's, the input stamps its own.
  GstBuffer* copy = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, 0, -1);
  gst_app_src_push_buffer(GST_APP_SRC(src_), copy);
}

}  // namespace plugins::rtc
