// Our LiveKit client and the published SDK (livekit-client in headless chromium) in one
// room of the fake SFU: each decodes the other's camera and microphone, we draw chromium's
// camera, mutes and unmutes are seen on the other side each way, and data goes both ways
// with its sender on both channels.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "engine/texture_registry.h"
#include "tests/plugins/livekit_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/line_peer.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/video_view.h"

namespace {

using namespace livekittest;
using nlohmann::json;

constexpr const char* kRoom = "room-7003";
constexpr const char* kChromium = "30001";
constexpr const char* kOurs = "10001";
// Chromium starts and the SDK loads before it joins: give it time under the sanitizers.
constexpr auto kChromiumWait = std::chrono::seconds(60);

class LiveKitChromiumTest : public LiveKitFixture {
 protected:
  LiveKitChromiumTest() : LiveKitFixture(kRoom) {}

  std::string script() const {
    const char* root = std::getenv("LARKBAY_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/support/livekit/app_peer.py";
  }
  json take(const std::string& event, const std::function<bool(const json&)>& match = {}) {
    return chromium_.take(event, match, kChromiumWait);
  }

  testsupport::LinePeer chromium_{{"/usr/bin/python3", script()}};
};

TEST_F(LiveKitChromiumTest, MediaMutesAndDataCrossBothWays) {
  chromium_.send({{"cmd", "start"},
                  {"url", sfu_.url()},
                  {"token", token(kChromium, "浏览器")},
                  {"room", kRoom},
                  {"identity", kChromium},
                  {"peer", kOurs}});
  const std::string room =
      join(kOurs, "小明",
           {{"microphone", true},
            {"camera", true},
            {"cameraOptions", ValueMap{{"width", 320}, {"height", 180}, {"frameRate", 15}}}});
  ASSERT_FALSE(room.empty());

  // Chromium's fake camera, subscribed and drawn.
  Value camera = waitEvent(room, "trackSubscribed", [](const Value& e) {
    if (e["participant"]["identity"].asString() != kChromium) return false;
    for (const Value& p : e["participant"]["publications"].asList()) {
      if (p["sid"] == e["trackSid"] && p["source"].asString() == "camera") return true;
    }
    return false;
  });
  const std::int64_t texture = call("createVideoRenderer", {})["textureId"].asInt();
  call("videoRendererSetTrack",
       {{"textureId", texture}, {"roomId", room}, {"trackSid", camera["trackSid"]}});
  call("videoRendererSetView", {{"textureId", texture},
                                {"width", 320},
                                {"height", 180},
                                {"visible", true},
                                {"fit", "cover"}});
  auto frames = engine::TextureRegistry::instance().lookup(texture);
  ASSERT_TRUE(frames);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return frames->frameCount() > 10; }));
  {
    uitest::TestWindow win(320, 180);
    auto* view = Gtk::make_managed<ui::VideoView>(texture);
    view->setFit(ui::VideoView::Fit::Cover);
    win.setContent(*view);
    testsupport::runLoopUntil([&] { return view->framesDrawn() > 0; });
    EXPECT_GT(view->framesDrawn(), 0u);
    uitest::writeSnapshot(*view, "calls/livekit_chromium_camera", 0xff000000);
  }

  // Chromium decodes what we send.
  json video = take("app-video");
  EXPECT_GT(video.value("framesDecoded", 0), 0) << video.dump();
  EXPECT_EQ(video.value("mimeType", ""), "video/VP8");
  json audio = take("app-audio");
  EXPECT_GT(audio.value("totalSamplesReceived", 0), 0) << audio.dump();
  EXPECT_EQ(audio.value("mimeType", ""), "audio/opus");

  // Its data reaches us with its sender, on both channels.
  take("sent-data");
  Value reliable = waitEvent(room, "dataReceived",
                             [](const Value& e) { return e["kind"].asString() == "reliable"; });
  EXPECT_EQ(reliable["identity"].asString(), kChromium);
  EXPECT_EQ(reliable["topic"].asString(), "chat");
  const std::string text = "from chromium";
  EXPECT_EQ(reliable["data"].asBytes(), engine::Bytes(text.begin(), text.end()));
  Value lossy = waitEvent(room, "dataReceived",
                          [](const Value& e) { return e["kind"].asString() == "lossy"; });
  EXPECT_EQ(lossy["identity"].asString(), kChromium);

  // Ours reaches it likewise.
  const std::string title = "{\"type\":\"titleEdit\",\"title\":\"周会\"}";
  call(
      "publishData",
      {{"roomId", room}, {"data", engine::Bytes(title.begin(), title.end())}, {"reliable", false}});
  call("publishData", {{"roomId", room}, {"data", "hello"}, {"reliable", true}, {"topic", "chat"}});
  json gotLossy = take("data", [&](const json& e) { return e.value("text", "") == title; });
  EXPECT_EQ(gotLossy.value("from", ""), kOurs);
  EXPECT_EQ(gotLossy.value("kind", -1), 1);
  json gotReliable = take("data", [](const json& e) { return e.value("text", "") == "hello"; });
  EXPECT_EQ(gotReliable.value("from", ""), kOurs);
  EXPECT_EQ(gotReliable.value("kind", -1), 0);
  EXPECT_EQ(gotReliable.value("topic", ""), "chat");

  // The SDK's mute reaches our snapshot of it.
  take("self-muted");
  Value muted = waitEvent(room, "trackMuted", [](const Value& e) {
    return e["participant"]["identity"].asString() == kChromium;
  });
  for (const Value& p : muted["participant"]["publications"].asList()) {
    if (p["source"].asString() == "microphone") EXPECT_TRUE(p["muted"].asBool());
  }

  // Our mutes and unmutes, seen by the SDK.
  call("setMicrophoneEnabled", {{"roomId", room}, {"enabled", false}});
  EXPECT_EQ(take("muted").value("source", ""), "microphone");
  call("setCameraEnabled", {{"roomId", room}, {"enabled", false}});
  EXPECT_EQ(take("muted").value("source", ""), "camera");
  EXPECT_EQ(plugin_->openCaptureDevices(), 1u);  // the camera's capture is released
  call("setCameraEnabled", {{"roomId", room}, {"enabled", true}});
  EXPECT_EQ(take("unmuted").value("source", ""), "camera");

  call("videoRendererDispose", {{"textureId", texture}});
  call("disconnect", {{"roomId", room}});
  take("app-left");
}

}  // namespace
