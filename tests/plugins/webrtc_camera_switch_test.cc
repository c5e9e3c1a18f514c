// "mediaStreamTrackSwitchCamera" on the engine's test camera: the track moves to the camera
// facing the other way (another picture) and back, on the same track id, and the camera it
// left stops once nothing else uses it. Tracks that are no cameras do not switch.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "engine/texture_registry.h"
#include "plugins/rtc/media.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;

// The mean of the first colour channel over the latest frame; -1 before one came.
double brightness(const std::shared_ptr<engine::PixelTexture>& texture) {
  auto f = texture->frame();
  if (!f || f->bytes.empty()) return -1;
  double sum = 0;
  for (std::size_t i = 0; i < f->bytes.size(); i += 4) sum += f->bytes[i];
  return sum / (f->bytes.size() / 4);
}

TEST(WebRtcCameraSwitch, MovesTheTrackToTheOtherCameraAndBack) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  RtcApp app;
  const int pipelines = plugins::rtc::livePipelines();
  Value stream =
      app.call("getUserMedia",
               {{"constraints",
                 ValueMap{{"audio", true}, {"video", ValueMap{{"width", 160}, {"height", 120}}}}}});
  std::string video, audio;
  for (const Value& t : stream["tracks"].asList()) {
    (t["kind"].asString() == "video" ? video : audio) = t["id"].asString();
  }
  const std::int64_t id = app.call("createVideoRenderer")["textureId"].asInt();
  app.call("videoRendererSetSource", {{"textureId", id}, {"trackId", video}});
  auto texture = engine::TextureRegistry::instance().lookup(id);
  ASSERT_TRUE(texture);
  // The colour bars, then the ball on black, then the bars again.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return brightness(texture) > 100; }))
      << brightness(texture);
  const int live = plugins::rtc::livePipelines();
  EXPECT_TRUE(app.call("mediaStreamTrackSwitchCamera", {{"trackId", video}}).asBool());
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return brightness(texture) >= 0 && brightness(texture) < 40;
  })) << brightness(texture);
  // As many pipelines as before: the camera left behind stopped.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plugins::rtc::livePipelines() == live; }))
      << plugins::rtc::livePipelines() << " for " << live;
  EXPECT_TRUE(app.call("mediaStreamTrackSwitchCamera", {{"trackId", video}}).asBool());
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return brightness(texture) > 100; }))
      << brightness(texture);

  EXPECT_FALSE(app.call("mediaStreamTrackSwitchCamera", {{"trackId", audio}}).asBool());
  EXPECT_FALSE(app.attempt("mediaStreamTrackSwitchCamera", {{"trackId", "nope"}}).ok());
  app.call("videoRendererDispose", {{"textureId", id}});
  app.call("streamDispose", {{"streamId", stream["streamId"]}});
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return plugins::rtc::livePipelines() == pipelines; }));
}

}  // namespace
