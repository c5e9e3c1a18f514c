/*
 * Turns microphones, cameras and other sources into tracks, with helpers for live pipelines and
 * main-loop calls. MediaCapture builds a pipeline description and a key; open() reuses the
 * CaptureDevice under that key or starts one, then adds a branch for the new track. Buffers run
 * from the source through the device's tee and the branch to onSample(), then through
 * MediaTrack::deliver() to the sinks, on GStreamer's threads. Opening, stopping and switching
 * change devices_ and handedOut_ without a lock, so they belong on one thread. When
 * releaseIfIdle() finds no live track on a device, the device stops.
 */
#include "plugins/rtc/media.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "plugins/rtc/playback.h"

namespace plugins::rtc {

namespace {

constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 1;
// Black in I420's limited range.
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kNeutralChroma = 128;
constexpr gint64 kRateWindowMicros = 1000000;

std::atomic<int> gLivePipelines{0};
std::mutex gPipelinesMutex;
std::vector<GObject*> gPipelines;

void pipelineGone(gpointer, GObject* gone) {
  --gLivePipelines;
  std::lock_guard lock(gPipelinesMutex);
  gPipelines.erase(std::remove(gPipelines.begin(), gPipelines.end(), gone), gPipelines.end());
}

// A black I420 frame or a silent buffer of the same size and timing as `buffer`.
GstBuffer* blankLike(GstBuffer* buffer, GstCaps* caps, TrackKind kind) {
  // The incoming buffer may be shared with other branches of the tee, so it is left alone and a
  // new one is filled. Flags and timestamps are copied, which keeps a disabled track running in
  // time.
  const gsize size = gst_buffer_get_size(buffer);
  GstBuffer* blank = gst_buffer_new_allocate(nullptr, size, nullptr);
  gst_buffer_copy_into(blank, buffer, GST_BUFFER_COPY_METADATA, 0, -1);
  GstMapInfo map;
  if (!gst_buffer_map(blank, &map, GST_MAP_WRITE)) return blank;
  GstVideoInfo info;
  if (kind == TrackKind::Video && caps && gst_video_info_from_caps(&info, caps) &&
      GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420) {
    // The whole buffer gets the chroma value, then the luma plane, up to where plane 1 starts, is
    // overwritten. For 640x480 that is 460800 bytes, of which the first 307200 become 16 and the
    // other 153600 stay 128.
    std::memset(map.data, kNeutralChroma, map.size);
    const gsize lumaEnd = GST_VIDEO_INFO_PLANE_OFFSET(&info, 1);
    std::memset(map.data, kBlackLuma, std::min(lumaEnd, map.size));
  } else {
    std::memset(map.data, 0, map.size);
  }
  gst_buffer_unmap(blank, &map);
  return blank;
}

std::string describeFacing(const std::string& facing) {
  return facing == "environment" ? "environment" : "user";
}

}  // namespace

const char* trackKindName(TrackKind kind) { return kind == TrackKind::Audio ? "audio" : "video"; }

int livePipelines() { return gLivePipelines; }

void watchPipeline(GstElement* pipeline) {
  ++gLivePipelines;
  g_object_weak_ref(G_OBJECT(pipeline), pipelineGone, nullptr);
  std::lock_guard lock(gPipelinesMutex);
  gPipelines.push_back(G_OBJECT(pipeline));
}

void forEachLivePipeline(const std::function<void(GstElement*)>& visit) {
  std::vector<GstElement*> held;
  {
    std::lock_guard lock(gPipelinesMutex);
    // The references keep the pipelines alive while visit runs without the lock. Holding it would
    // deadlock: the unref below may be the last one, and pipelineGone() then takes the same mutex.
    for (GObject* pipeline : gPipelines) held.push_back(GST_ELEMENT(gst_object_ref(pipeline)));
  }
  for (GstElement* pipeline : held) {
    visit(pipeline);
    gst_object_unref(pipeline);
  }
}

void postToMain(std::function<void()> work) {
  // The closure needs to outlive this call, so it goes to the heap and GLib's destroy notify
  // deletes it once the source is removed. g_idle_add_full may be called from any thread and runs
  // the work in the default main context.
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int constraintNumber(const engine::Value& constraint, int fallback) {
  if (constraint.isNumber()) return static_cast<int>(constraint.asDouble());
  if (constraint.isString()) {
    const std::string& text = constraint.asString();
    char* end = nullptr;
    // Leading digits are enough, so "640px" gives 640, while "wide" leaves end at the start and
    // gives the fallback.
    const long n = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? static_cast<int>(n) : fallback;
  }
  if (constraint.isMap()) {
    // The first key present in this order decides, even when others are there: {min: 320, ideal:
    // 1280} gives 1280.
    for (const char* key : {"exact", "ideal", "min", "max"}) {
      if (constraint.has(key)) return constraintNumber(constraint[key], fallback);
    }
  }
  return fallback;
}

VideoConstraints parseVideoConstraints(const engine::Value& video) {
  VideoConstraints out;
  if (!video.isMap()) return out;
  // The older form keeps the sizes under "mandatory" (minWidth, ...).
  const engine::Value& mandatory = video["mandatory"];
  // The inner call is the fallback of the outer: width, if it gives a number, wins over minWidth,
  // and that over the default. With just {mandatory: {minWidth: "1280"}} the result is 1280.
  out.width = constraintNumber(video["width"], constraintNumber(mandatory["minWidth"], out.width));
  out.height =
      constraintNumber(video["height"], constraintNumber(mandatory["minHeight"], out.height));
  out.frameRate = constraintNumber(video["frameRate"],
                                   constraintNumber(mandatory["minFrameRate"], out.frameRate));
  if (video["facingMode"].isString()) out.facingMode = describeFacing(video["facingMode"].asString());
  if (video["deviceId"].isString()) out.deviceId = video["deviceId"].asString();
  if (out.width <= 0) out.width = 640;
  if (out.height <= 0) out.height = 480;
  if (out.frameRate <= 0) out.frameRate = 30;
  return out;
}

// ---------------------------------------------------------------------------------------

MediaTrack::MediaTrack(std::string id, TrackKind kind, std::string label)
    : id_(std::move(id)), kind_(kind), label_(std::move(label)) {}

MediaTrack::~MediaTrack() {
  if (caps_) gst_caps_unref(caps_);
}

void MediaTrack::stop() {
  // Set before the lock is taken, so new deliveries turn back at once. One already past that test
  // is either waited for here or finds no sinks afterwards.
  ended_ = true;
  std::lock_guard lock(mutex_);
  sinks_.clear();
}

int MediaTrack::addSink(Sink sink) {
  std::lock_guard lock(mutex_);
  const int token = nextToken_++;
  sinks_[token] = std::move(sink);
  return token;
}

void MediaTrack::removeSink(int token) {
  std::lock_guard lock(mutex_);
  sinks_.erase(token);
}

GstCaps* MediaTrack::currentCaps() const {
  std::lock_guard lock(mutex_);
  return caps_ ? gst_caps_ref(caps_) : nullptr;
}

FrameCounters MediaTrack::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void MediaTrack::deliver(GstBuffer* buffer, GstCaps* caps) {
  if (ended_) return;
  // Sinks run under the lock, so a sink removed is never called again once removeSink
  // returns; they only hand the buffer on (a non-blocking push).
  std::lock_guard lock(mutex_);
  if (caps && (!caps_ || !gst_caps_is_equal(caps, caps_))) {
    gst_caps_replace(&caps_, caps);
    if (kind_ == TrackKind::Video) {
      GstVideoInfo info;
      if (gst_video_info_from_caps(&info, caps)) {
        counters_.width = GST_VIDEO_INFO_WIDTH(&info);
        counters_.height = GST_VIDEO_INFO_HEIGHT(&info);
      }
    }
  }
  if (kind_ == TrackKind::Video) {
    ++counters_.frames;
    const gint64 now = g_get_monotonic_time();
    if (rateStart_ < 0) rateStart_ = now;
    ++rateFrames_;
    // The rate is worked out once a second or more has gone by, from the time really passed: 30
    // frames counted over 1200000 microseconds give 25.
    if (now - rateStart_ >= kRateWindowMicros) {
      counters_.framesPerSecond = rateFrames_ * 1e6 / static_cast<double>(now - rateStart_);
      rateStart_ = now;
      rateFrames_ = 0;
    }
  } else {
    // Two bytes per 16-bit sample: 960 bytes of mono sound are 480 samples, 10 ms at 48 kHz.
    counters_.audioSamples += gst_buffer_get_size(buffer) / (2 * kAudioChannels);
  }
  if (sinks_.empty()) return;
  GstBuffer* out = enabled_ ? gst_buffer_ref(buffer) : blankLike(buffer, caps_, kind_);
  for (auto& [token, sink] : sinks_) sink(out, caps_);
  gst_buffer_unref(out);
}

// ---------------------------------------------------------------------------------------

// The conversion that follows a source of openVideoSource.
constexpr char kSourceConvertName[] = "source_convert";

// One capture pipeline ending in a tee; each track is a branch to an appsink. A stopped
// track's branch stays (its sink no longer delivers) until the device's last track ends
// and the whole pipeline goes.
class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
 public:
  CaptureDevice(std::string key, TrackKind kind) : key_(std::move(key)), kind_(kind) {}
  ~CaptureDevice() { shutdown(); }

  bool start(const std::string& description, std::string& why) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // A missing element still gives a pipeline, one that never delivers: refused too.
    if (!pipeline_ || g_error_matches(error, GST_PARSE_ERROR, GST_PARSE_ERROR_NO_SUCH_ELEMENT)) {
      why = error ? error->message : "the capture pipeline cannot be built";
      g_clear_error(&error);
      // gst_parse_launch returns a floating reference; sinking it first makes the unref that
      // follows the one that frees the pipeline.
      if (pipeline_) gst_object_unref(gst_object_ref_sink(pipeline_));
      pipeline_ = nullptr;
      return false;
    }
    g_clear_error(&error);  // a missing property only warns
    gst_object_ref_sink(pipeline_);
    watchPipeline(pipeline_);
    // The probe has to be in place before the pipeline plays, and the tee has to be found by the
    // name that each description in MediaCapture gives it.
    dropReconfigure();
    tee_ = gst_bin_get_by_name(GST_BIN(pipeline_), "capture_tee");
    if (!tee_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      why = "the capture device cannot start";
      return false;
    }
    return true;
  }

  // The conversion after a caller's source takes any format, so the source never needs to
  // change its own: a branch joining does not make it renegotiate, which pipewiresrc does by
  // reconnecting its stream (and a screen cast's may not come back).
  void dropReconfigure() {
    // Present in pipelines from openVideoSource() alone; the others have no element of that name
    // and keep normal renegotiation.
    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline_), kSourceConvertName);
    if (!convert) return;
    GstPad* pad = gst_element_get_static_pad(convert, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
          return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE
                     ? GST_PAD_PROBE_DROP
                     : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(convert);
  }

  // A branch for one track; `scaleCaps` (video) sizes it to what the track asked for.
  bool addBranch(const std::shared_ptr<MediaTrack>& track, const std::string& scaleCaps) {
    // Nothing in a branch may hold up the tee, or the other tracks would stall: the leaky queue
    // drops its oldest buffers beyond two, and appsink keeps just the newest sample. sync=false
    // hands samples over as they come rather than at their clock time, and emit-signals is needed
    // for new-sample to fire.
    const std::string desc =
        "queue leaky=downstream max-size-buffers=2 ! " +
        (kind_ == TrackKind::Video ? "videoscale ! videoconvert ! " + scaleCaps + " ! "
                                   : std::string()) +
        "appsink name=sink emit-signals=true sync=false max-buffers=1 drop=true";
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(desc.c_str(), TRUE, &error);
    g_clear_error(&error);
    if (!branch) return false;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(branch), "sink");
    // The signal connection owns it and deletes it together with the handler, so the pointer
    // onSample() gets stays valid as long as the handler can run.
    auto* branchData = new Branch{track};
    g_signal_connect_data(
        sink, "new-sample", G_CALLBACK(&CaptureDevice::onSample), branchData,
        [](gpointer data, GClosure*) { delete static_cast<Branch*>(data); }, GConnectFlags(0));
    gst_object_unref(sink);
    // Playing before it is linked: a tee that pushed into a branch still stopped would get
    // "flushing" back and stop the camera for every track.
    gst_bin_add(GST_BIN(pipeline_), branch);
    gst_element_sync_state_with_parent(branch);
    if (!gst_element_link(tee_, branch)) return false;
    tracks_.push_back(track);
    // Done last: from here the track accepts this branch's samples and, after a camera switch, no
    // longer those of its former branch.
    track->setFeeder(branchData);
    return true;
  }

  // The track went to another device: it no longer keeps this one running.
  void forget(const MediaTrack& track) {
    std::erase_if(tracks_, [&](const std::weak_ptr<MediaTrack>& w) {
      auto t = w.lock();
      return !t || t.get() == &track;
    });
  }

  // The last live track gone: the device stops.
  bool anyTrackLive() {
    for (auto& weak : tracks_) {
      // The references are weak, so a track that everyone has let go of counts as gone even if
      // stop() was never called.
      auto track = weak.lock();
      if (track && !track->ended()) return true;
    }
    return false;
  }

  void shutdown() {
    // Order matters: going to NULL waits for the streaming threads to end, so the source has
    // stopped reading before held_ is let go, and the canceller has stopped before its probe is
    // released. Calling this again does nothing, as each pointer is cleared.
    if (tee_) gst_object_unref(tee_);
    tee_ = nullptr;
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
      pipeline_ = nullptr;
    }
    if (farEnd_) farEnd_->releaseProbe();
    farEnd_.reset();
    held_.reset();
  }

  const std::string& key() const { return key_; }
  // The playback path whose probe the device's canceller reads; held until the device ends.
  void holdFarEnd(std::shared_ptr<AudioPlayback> playback) { farEnd_ = std::move(playback); }
  // What the source reads from; held until the device ends.
  void hold(std::shared_ptr<void> resource) { held_ = std::move(resource); }

 private:
  // One track's branch; its address is the track's feeder while the branch feeds it.
  struct Branch {
    std::weak_ptr<MediaTrack> track;
  };

  static GstFlowReturn onSample(GstElement* sink, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    // The sample is pulled even if the track is gone or has moved to another branch, which keeps
    // the appsink empty. The result is OK in each case, since an error would travel up to the tee
    // and could stop the whole device.
    auto track = branch->track.lock();
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample) return GST_FLOW_OK;
    if (track && track->takesFrom(branch)) {
      track->deliver(gst_sample_get_buffer(sample), gst_sample_get_caps(sample));
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  std::string key_;
  TrackKind kind_;
  GstElement* pipeline_ = nullptr;
  GstElement* tee_ = nullptr;
  std::vector<std::weak_ptr<MediaTrack>> tracks_;
  std::shared_ptr<AudioPlayback> farEnd_;
  std::shared_ptr<void> held_;
};

namespace {

// A captured track; stopping it may end its device.
class LocalTrack : public MediaTrack {
 public:
  LocalTrack(std::string id, TrackKind kind, std::string label, MediaCapture* capture,
             std::string deviceKey)
      : MediaTrack(std::move(id), kind, std::move(label)),
        capture_(capture),
        deviceKey_(std::move(deviceKey)) {}
  void stop() override {
    if (ended()) return;
    // The base stop() comes first: it sets the ended flag that anyTrackLive() reads, and it has
    // let go of the track's lock on return. Shutting the device down waits for the streaming
    // threads, and one of them may be inside deliver() wanting that lock.
    MediaTrack::stop();
    if (capture_) capture_->releaseIfIdle(deviceKey_);
  }
  bool switchCamera() override { return capture_ && camera_ && capture_->switchCamera(*this); }
  void detach() { capture_ = nullptr; }

  const std::string& deviceKey() const { return deviceKey_; }
  void setDeviceKey(std::string key) { deviceKey_ = std::move(key); }
  // A camera's request, kept so that a switch opens the next camera alike.
  std::optional<VideoConstraints> camera_;

 private:
  MediaCapture* capture_;
  std::string deviceKey_;
};

// The V4L2 nodes, in order: the cameras a switch goes through.
std::vector<std::string> videoNodes() {
  std::vector<std::string> out;
  if (GDir* dir = g_dir_open("/dev", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      if (g_str_has_prefix(name, "video")) out.push_back(std::string("/dev/") + name);
    }
    g_dir_close(dir);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    // Shorter names first gives numeric order: /dev/video2 comes before /dev/video10, which a
    // plain string comparison would reverse.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return out;
}

}  // namespace

MediaCapture::~MediaCapture() {
  for (auto& weak : handedOut_) {
    // Tracks can outlive this object, so they forget it before it is gone. The cast holds because
    // open(), which fills handedOut_, creates nothing but LocalTracks; openVideo() and
    // switchCamera() rely on the same.
    if (auto track = weak.lock()) static_cast<LocalTrack&>(*track).detach();
  }
  devices_.clear();
}

std::size_t MediaCapture::openDevices() const { return devices_.size(); }

void MediaCapture::releaseIfIdle(const std::string& key) {
  auto it = devices_.find(key);
  if (it != devices_.end() && !it->second->anyTrackLive()) devices_.erase(it);
}

namespace {

// Device ids go into a pipeline description: only the characters of device names and paths,
// so an id cannot add elements or properties of its own.
bool plainDeviceId(const std::string& id) {
  for (char c : id) {
    if (!g_ascii_isalnum(c) && !std::strchr("._:/@+-", c)) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<MediaTrack> MediaCapture::openAudio(const std::string& deviceId, std::string& why,
                                                    const AudioProcessing& processing) {
  const bool test = captureSource_ == kCaptureSourceTest;
  if (!plainDeviceId(deviceId)) {
    why = "unknown microphone";
    return nullptr;
  }
  const std::string device = test ? "test:audio" : "pulse:" + deviceId;
  auto dspFor = [&](bool echoCancel) {
    // The probe's clock is another pipeline's: the canceller finds the delay itself.
    return std::string(" ! webrtcdsp high-pass-filter=false voice-detection=false") +
           (echoCancel ? std::string(" echo-cancel=true delay-agnostic=true probe=") +
                             kEchoProbeName
                       : std::string(" echo-cancel=false")) +
           " noise-suppression=" + (processing.noiseSuppression ? "true" : "false") +
           " gain-control=" + (processing.autoGainControl ? "true" : "false");
  };
  // Processed and raw sound of one device are pipelines of their own.
  std::string dsp = processing.any() ? dspFor(processing.echoCancellation) : std::string();
  std::shared_ptr<AudioPlayback> farEnd;
  // A device already running under this key has its probe claimed and held, so the playback path
  // is fetched for a new one alone.
  if (processing.echoCancellation && !devices_.count(device + dsp)) {
    // The probe must exist before webrtcdsp starts; without it the device runs uncancelled.
    std::string playbackWhy;
    farEnd = AudioPlayback::acquire(audioOutput_, playbackWhy);
    if (!farEnd || !farEnd->claimProbe()) {
      farEnd.reset();
      // The text changes and with it the key below, so an uncancelled device is not found by a
      // later request for cancelling, which tries for the probe again.
      dsp = dspFor(false);
    }
  }
  const std::string key = device + dsp;
  std::string source = test ? "audiotestsrc is-live=true wave=sine freq=440 volume=0.3"
                            : "pulsesrc" + (deviceId.empty() ? std::string()
                                                             : " device=\"" + deviceId + "\"");
  // The caps filter fixes the sample format that deliver() counts by. allow-not-linked lets the
  // tee run while it has no branch, as it does between start() and the first addBranch().
  const std::string description =
      source + " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=" +
      std::to_string(kAudioRate) + ",channels=" + std::to_string(kAudioChannels) + dsp +
      " ! tee name=capture_tee allow-not-linked=true";
  return open(TrackKind::Audio, key, description, "", labelOf(TrackKind::Audio, key), why,
              std::move(farEnd));
}

bool MediaCapture::cameraSource(const VideoConstraints& c, std::string& key,
                                std::string& description, std::string& why) const {
  const bool test = captureSource_ == kCaptureSourceTest;
  const std::string size = "width=" + std::to_string(c.width) +
                           ",height=" + std::to_string(c.height);
  const std::string rate = "framerate=" + std::to_string(c.frameRate) + "/1";
  std::string source;
  if (test) {
    // The test camera facing the other way shows another picture.
    const bool environment = c.facingMode == "environment";
    key = environment ? "test:video:environment" : "test:video";
    source = std::string("videotestsrc is-live=true pattern=") + (environment ? "ball" : "smpte") +
             " ! video/x-raw," + size + "," + rate;
  } else {
    // A device path given as the id must name a V4L2 node; anything else is refused.
    if (!c.deviceId.empty() &&
        (!g_str_has_prefix(c.deviceId.c_str(), "/dev/video") || !plainDeviceId(c.deviceId))) {
      why = "unknown camera";
      return false;
    }
    // The size is not part of the key: a second request for the same camera shares the first one's
    // pipeline and its branch scales. If the first asked for 1280x720 and the second for 640x360,
    // the camera goes on at 1280x720 and the second branch shrinks it.
    key = "v4l2:" + c.deviceId;
    source = "v4l2src" + (c.deviceId.empty() ? std::string() : " device=" + c.deviceId) +
             " ! videoconvert ! videoscale ! videorate ! video/x-raw," + size + "," + rate;
  }
  description = source +
                " ! videoconvert ! video/x-raw,format=I420 ! tee name=capture_tee "
                "allow-not-linked=true";
  return true;
}

std::shared_ptr<MediaTrack> MediaCapture::openVideo(const VideoConstraints& c, std::string& why) {
  std::string key, description;
  if (!cameraSource(c, key, description, why)) return nullptr;
  const std::string scale = "video/x-raw,format=I420,width=" + std::to_string(c.width) +
                            ",height=" + std::to_string(c.height);
  auto track = open(TrackKind::Video, key, description, scale, labelOf(TrackKind::Video, key), why);
  // switchCamera() works from this request; tracks from openAudio() and openVideoSource() have
  // none and refuse to switch.
  if (track) static_cast<LocalTrack&>(*track).camera_ = c;
  return track;
}

// Joins the next camera before leaving the present one, so a failure on the way returns false with
// the track still fed as before.
bool MediaCapture::switchCamera(MediaTrack& track) {
  auto& local = static_cast<LocalTrack&>(track);
  if (track.ended() || !local.camera_) return false;
  VideoConstraints next = *local.camera_;
  if (captureSource_ == kCaptureSourceTest) {
    next.facingMode = next.facingMode == "environment" ? "user" : "environment";
  } else {
    const auto nodes = videoNodes();
    const std::string current =
        next.deviceId.empty() && !nodes.empty() ? nodes.front() : next.deviceId;
    auto at = std::find(nodes.begin(), nodes.end(), current);
    if (nodes.size() < 2 || at == nodes.end()) return false;
    // Goes round: with video0, video1 and video2, the last is followed by video0.
    next.deviceId = ++at == nodes.end() ? nodes.front() : *at;
  }
  std::string key, description, why;
  if (!cameraSource(next, key, description, why)) return false;
  auto it = devices_.find(key);
  if (it == devices_.end()) {
    auto device = std::make_shared<CaptureDevice>(key, TrackKind::Video);
    if (!device->start(description, why)) return false;
    it = devices_.emplace(key, device).first;
  }
  const std::string scale = "video/x-raw,format=I420,width=" + std::to_string(next.width) +
                            ",height=" + std::to_string(next.height);
  std::shared_ptr<MediaTrack> shared;
  // addBranch() needs a shared_ptr and the caller gave a reference, so the owner is looked up by
  // address among the tracks handed out.
  for (auto& weak : handedOut_) {
    auto t = weak.lock();
    if (t.get() == &track) shared = t;
  }
  if (!shared || !it->second->addBranch(shared, scale)) {
    // Closes the new device if it was started just for this switch; one that feeds other live
    // tracks stays.
    releaseIfIdle(key);
    return false;
  }
  const std::string old = local.deviceKey();
  auto before = devices_.find(old);
  // The track is still live, so unless the old device forgets it first, releaseIfIdle() below
  // would find it busy and leave the old camera running.
  if (before != devices_.end()) before->second->forget(track);
  local.setDeviceKey(key);
  local.camera_ = next;
  releaseIfIdle(old);
  return true;
}

std::shared_ptr<MediaTrack> MediaCapture::openVideoSource(const std::string& key,
                                                          const std::string& source,
                                                          const std::string& label,
                                                          std::string& why,
                                                          std::shared_ptr<void> keepAlive) {
  const std::string description = source + " ! videoconvert name=" + kSourceConvertName +
                                  " ! video/x-raw,format=I420 ! tee name=capture_tee "
                                  "allow-not-linked=true";
  auto track = open(TrackKind::Video, key, description, "video/x-raw,format=I420", label, why);
  auto device = devices_.find(key);
  if (track && keepAlive && device != devices_.end()) device->second->hold(std::move(keepAlive));
  return track;
}

std::string MediaCapture::labelOf(TrackKind kind, const std::string& key) const {
  return captureSource_ == kCaptureSourceTest ? std::string("test ") + trackKindName(kind) : key;
}

std::shared_ptr<MediaTrack> MediaCapture::open(TrackKind kind, const std::string& key,
                                               const std::string& description,
                                               const std::string& scaleCaps,
                                               const std::string& label, std::string& why,
                                               std::shared_ptr<AudioPlayback> farEnd) {
  auto it = devices_.find(key);
  if (it == devices_.end()) {
    auto device = std::make_shared<CaptureDevice>(key, kind);
    // Handed over before start(), so that a failed start gives everything back: the device goes
    // with the local pointer, and its shutdown() releases the probe and the pipeline. It enters
    // devices_ once it runs, so a key found there has a started pipeline.
    device->holdFarEnd(std::move(farEnd));
    if (!device->start(description, why)) return nullptr;
    it = devices_.emplace(key, device).first;
  }
  gchar* uuid = g_uuid_string_random();
  const std::string id = uuid;
  g_free(uuid);
  auto track = std::make_shared<LocalTrack>(id, kind, label, this, key);
  if (!it->second->addBranch(track, scaleCaps)) {
    why = "the capture branch cannot be linked";
    // A device started for this track has no live track yet and is closed again; a shared one goes
    // on.
    releaseIfIdle(key);
    return nullptr;
  }
  handedOut_.push_back(track);
  return track;
}

}  // namespace plugins::rtc
