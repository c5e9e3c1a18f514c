// The process's one sound output: remote inputs mix into the echo probe; a microphone with
// echo cancellation reads that probe; everything ends with its last user.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "plugins/rtc/media.h"
#include "plugins/rtc/playback.h"
#include "tests/plugins/rtc_pipelines.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/loop.h"

namespace {

using plugins::rtc::AudioPlayback;
using plugins::rtc::AudioProcessing;
using plugins::rtc::MediaCapture;
using plugins::rtc::livePipelines;

// 480 samples per 10 ms is 48000 a second for one channel; at two bytes each, a buffer takes 960
// bytes.
constexpr int kSamplesPer10Ms = 480;

class AudioPlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  }
  // Counted before each test, so the checks compare with what was already running instead of
  // assuming zero.
  void SetUp() override { baseline_ = livePipelines(); }
  int baseline_ = 0;
};

// 10 ms of one constant sample.
GstBuffer* constantBuffer(gint16 value) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kSamplesPer10Ms * 2, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  auto* samples = reinterpret_cast<gint16*>(map.data);
  for (int i = 0; i < kSamplesPer10Ms; ++i) samples[i] = value;
  gst_buffer_unmap(buffer, &map);
  return buffer;
}

// The loudest sample that passed the probe since the tap was set.
struct ProbeTap {
  // The callback gets this object's address, so the tap must stay in place until its destructor
  // removes the probe. Both lookups return new references, which the destructor gives back.
  explicit ProbeTap(GstElement* pipeline) {
    probe_ = gst_bin_get_by_name(GST_BIN(pipeline), plugins::rtc::kEchoProbeName);
    pad_ = gst_element_get_static_pad(probe_, "src");
    id_ = gst_pad_add_probe(
        pad_, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
          GstMapInfo map;
          GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
          if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            auto* tap = static_cast<ProbeTap*>(data);
            const auto* s = reinterpret_cast<const gint16*>(map.data);
            for (gsize i = 0; i < map.size / 2; ++i) {
              // Only positive peaks register, because the value starts at 0 and no absolute value
              // is taken.
              if (s[i] > tap->loudest) tap->loudest = s[i];
            }
            gst_buffer_unmap(buffer, &map);
          }
          return GST_PAD_PROBE_OK;
        },
        this, nullptr);
  }
  ~ProbeTap() {
    // The probe goes first, while the pad is still held, so that no later buffer reaches a dead
    // tap.
    gst_pad_remove_probe(pad_, id_);
    gst_object_unref(pad_);
    gst_object_unref(probe_);
  }
  // Atomic because GStreamer runs the callback on a streaming thread while the test reads the
  // value from its own.
  std::atomic<int> loudest{0};
  GstElement* probe_;
  GstPad* pad_;
  gulong id_;
};

TEST_F(AudioPlaybackTest, InputsMixIntoTheProbeAndTheLastOneEndsThePath) {
  std::string why;
  auto playback = AudioPlayback::acquire(plugins::rtc::kAudioOutputNone, why);
  ASSERT_TRUE(playback) << why;
  // Asking for a different output while the path is alive still returns the existing object.
  EXPECT_EQ(AudioPlayback::acquire("autoaudiosink", why), playback) << "one path per process";
  EXPECT_EQ(livePipelines(), baseline_ + 1);
  auto a = playback->addInput();
  auto b = playback->addInput();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(playback->inputs(), 2);
  {
    // The inner scope removes the tap before the inputs and the path are released.
    ProbeTap tap(playback->pipeline());
    GstBuffer* one = constantBuffer(1000);
    GstBuffer* two = constantBuffer(2000);
    // Both fed in real time; the mix holds their sum.
    const bool mixed = testsupport::runLoopUntil(
        [&] {
          // The same two buffers are pushed on every pass and released by the test only after the
          // loop, so push must not take over the caller's reference.
          a->push(one);
          b->push(two);
          // The pause matches the 10 ms each buffer holds.
          g_usleep(10'000);
          // 1000 + 2000 = 3000 appears only when both inputs overlap; one alone peaks at 1000 or
          // 2000. The peak never falls, so a louder sample would make this check time out.
          return tap.loudest == 3000;
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(mixed) << "loudest " << tap.loudest;
    gst_buffer_unref(one);
    gst_buffer_unref(two);
  }
  a.reset();
  EXPECT_EQ(playback->inputs(), 1);
  b.reset();
  // The inputs are already gone, so this handle is the last user and dropping it must end the
  // pipeline.
  playback.reset();
  EXPECT_FALSE(AudioPlayback::current());
  EXPECT_EQ(livePipelines(), baseline_);
}

// A microphone that cancels echo starts the path before itself and reads its probe; only
// one microphone holds the probe, another runs without cancelling; both gone, nothing runs.
TEST_F(AudioPlaybackTest, TheCancellerReadsTheProbeOfThePlaybackPath) {
  MediaCapture capture(plugins::rtc::kCaptureSourceTest);
  capture.setAudioOutput(plugins::rtc::kAudioOutputNone);
  std::string why;
  auto mic = capture.openAudio("", why, AudioProcessing{true, true, true});
  ASSERT_TRUE(mic) << why;
  ASSERT_TRUE(AudioPlayback::current());
  EXPECT_TRUE(rtctest::echoCancellerOnProbe());
  // The high threshold demands a steady flow; a first few buffers would not satisfy it.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return mic->counters().audioSamples > 48000; }))
      << "the canceller passes sound";

  auto other = capture.openAudio("", why, AudioProcessing{false, true, true});
  ASSERT_TRUE(other) << why;
  auto dsps = rtctest::elementsOf("webrtcdsp");
  // Both microphones run a webrtcdsp element, so the difference has to be read from its
  // echo-cancel property.
  ASSERT_EQ(dsps.size(), 2u);
  int cancelling = 0;
  for (GstElement* dsp : dsps) {
    gboolean cancel = FALSE;
    g_object_get(dsp, "echo-cancel", &cancel, nullptr);
    cancelling += cancel ? 1 : 0;
  }
  // These references are dropped before the microphones stop, so they cannot keep elements alive
  // past the final checks.
  rtctest::unrefElements(dsps);
  EXPECT_EQ(cancelling, 1);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return other->counters().audioSamples > 0; }));

  // Both microphone handles are still in scope at the checks below, so stop() itself must release
  // the playback path.
  mic->stop();
  other->stop();
  EXPECT_FALSE(AudioPlayback::current());
  EXPECT_EQ(livePipelines(), baseline_);
}

}  // namespace
