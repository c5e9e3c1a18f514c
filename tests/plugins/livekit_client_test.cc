// The LiveKit client plugin against the fake SFU (tests/support/fake_sfu) on 127.0.0.1: join
// with a stand-in token, publications, the virtual participant's media, subscription,
// adaptive stream, data between two of our rooms, speaker, quality and room updates,
// resume and full rejoin, a closed room, a refused token; and no log line holds the token.
#include <gio/gio.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "engine/texture_registry.h"
#include "plugins/livekit/signal_client.h"
#include "plugins/rtc/playback.h"
#include "tests/plugins/livekit_app.h"
#include "tests/plugins/rtc_pipelines.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace livekittest;
using nlohmann::json;

constexpr const char* kRoom = "room-7001";
constexpr const char* kVirtual = kVirtualIdentity;

class LiveKitClientTest : public LiveKitFixture {
 protected:
  LiveKitClientTest() : LiveKitFixture(kRoom) {}
};

TEST(LiveKitSignalUrl, CarriesTheProtocolOptionsAndAResume) {
  plugins::livekit::SignalOptions options;
  options.adaptiveStream = false;
  const std::string url = plugins::livekit::signalUrl("https://lk.example/", "a+b", options);
  EXPECT_EQ(url,
            "wss://lk.example/rtc?access_token=a%2Bb&auto_subscribe=1&sdk=cpp&version=2.9.0"
            "&protocol=16&adaptive_stream=0");
  const std::string resume = plugins::livekit::signalUrl("ws://127.0.0.1:7880", "t", {}, "PA_1");
  EXPECT_NE(resume.find("&reconnect=1&sid=PA_1"), std::string::npos);
  EXPECT_EQ(plugins::livekit::validateUrl(resume).rfind("http://127.0.0.1:7880/rtc/validate?", 0),
            0u);
}

// Joins with the microphone as a fast-connect track, takes the virtual participant's camera
// and microphone, draws the camera and follows it with statistics, adaptive-stream settings
// and a subscription off and on; mutes and unmutes both sources.
TEST_F(LiveKitClientTest, JoinsPublishesAndReceivesTheOthersMedia) {
  const std::string room = join("10001", "小明", {{"microphone", true}});
  ASSERT_FALSE(room.empty());
  Value snapshot = call("getSnapshot", {{"roomId", room}});
  EXPECT_EQ(snapshot["name"].asString(), kRoom);
  EXPECT_EQ(snapshot["connectionState"].asString(), "connected");
  EXPECT_EQ(snapshot["localParticipant"]["identity"].asString(), "10001");
  EXPECT_EQ(snapshot["localParticipant"]["attributes"]["nickname"].asString(), "小明");
  ASSERT_EQ(snapshot["remoteParticipants"].asList().size(), 1u);
  const Value& virtualOne = snapshot["remoteParticipants"].asList()[0];
  EXPECT_EQ(virtualOne["identity"].asString(), kVirtual);
  EXPECT_EQ(virtualOne["name"].asString(), "小红");
  EXPECT_EQ(virtualOne["attributes"]["nickname"].asString(), "小红");
  EXPECT_GT(virtualOne["joinedAt"].asInt(), 0);
  ASSERT_NE(publication(virtualOne, "camera"), nullptr);
  ASSERT_NE(publication(virtualOne, "microphone"), nullptr);

  // The query the SFU saw, and our microphone published under its name.
  const json joinRecord = sfu_.sent("10001", "join").at(0);
  EXPECT_EQ(joinRecord["protocol"], "16");
  EXPECT_EQ(joinRecord["autoSubscribe"], "1");
  EXPECT_EQ(joinRecord["adaptiveStream"], "1");
  waitEvent(room, "localTrackPublished");
  ASSERT_TRUE(until([&] { return !sfu_.participant("10001")["tracks"].empty(); }));
  EXPECT_EQ(sfu_.participant("10001")["tracks"][0]["source"], "MICROPHONE");
  EXPECT_EQ(sfu_.sent("10001", "add_track").at(0)["name"], "custom_audio_track_name");

  // Both of the virtual participant's tracks arrive; the camera is drawn.
  const std::string cameraSid = (*publication(virtualOne, "camera"))["sid"].asString();
  const std::string micSid = (*publication(virtualOne, "microphone"))["sid"].asString();
  waitEvent(room, "trackSubscribed",
            [&](const Value& e) { return e["trackSid"].asString() == cameraSid; });
  waitEvent(room, "trackSubscribed",
            [&](const Value& e) { return e["trackSid"].asString() == micSid; });
  // Its sound plays through the one output, whose probe our microphone's canceller reads.
  auto playback = plugins::rtc::AudioPlayback::current();
  ASSERT_TRUE(playback);
  EXPECT_EQ(playback->inputs(), 1);
  EXPECT_TRUE(rtctest::echoCancellerOnProbe());
  playback.reset();
  const std::int64_t texture = call("createVideoRenderer", {})["textureId"].asInt();
  call("videoRendererSetTrack",
       {{"textureId", texture}, {"roomId", room}, {"trackSid", cameraSid}});
  auto pixels = engine::TextureRegistry::instance().lookup(texture);
  ASSERT_TRUE(pixels);
  ASSERT_TRUE(until([&] {
    auto f = pixels->frame();
    return f && f->width > 0;
  }));
  EXPECT_EQ(pixels->frame()->width, 320);

  // Adaptive stream: the view's size, then its hiding.
  call("videoRendererSetView",
       {{"textureId", texture}, {"width", 160}, {"height", 90}, {"visible", true}});
  call("videoRendererSetView",
       {{"textureId", texture}, {"width", 160}, {"height", 90}, {"visible", false}});
  ASSERT_TRUE(until([&] { return sfu_.sent("10001", "track_setting").size() >= 2; }));
  auto settings = sfu_.sent("10001", "track_setting");
  EXPECT_EQ(settings[0]["trackSids"], json::array({cameraSid}));
  EXPECT_EQ(settings[0]["width"], 160);
  EXPECT_EQ(settings[0]["height"], 90);
  EXPECT_EQ(settings[0]["disabled"], false);
  EXPECT_EQ(settings[1]["disabled"], true);

  // Receiver statistics of each subscribed track, with the fields a tile reads.
  Value video = waitEvent(room, "trackStats", [&](const Value& e) {
    return e["trackSid"].asString() == cameraSid && e["bitrate"].asDouble() > 0;
  });
  for (const char* f :
       {"jitter", "packetsLost", "packetsReceived", "framesReceived", "framesDecoded",
        "framesDropped", "framesPerSecond", "frameWidth", "frameHeight", "decoderImplementation",
        "mimeType", "clockRate", "channels", "payloadType"}) {
    EXPECT_TRUE(video["stats"].has(f)) << f;
  }
  EXPECT_EQ(video["stats"]["mimeType"].asString(), "video/VP8");
  EXPECT_GT(video["stats"]["framesDecoded"].asInt(), 0);
  Value audio = waitEvent(room, "trackStats",
                          [&](const Value& e) { return e["trackSid"].asString() == micSid; });
  EXPECT_EQ(g_ascii_strcasecmp(audio["stats"]["mimeType"].asString().c_str(), "audio/opus"), 0);

  // Unsubscribing hides the track and stops its renderer; subscribing brings it back.
  std::size_t mark = events_.size();
  call("setSubscribed", {{"roomId", room}, {"trackSid", cameraSid}, {"subscribed", false}});
  waitEvent(room, "trackUnsubscribed", {}, mark);
  EXPECT_FALSE(
      plugintest::call(channel_, "videoRendererSetTrack",
                       ValueMap{{"textureId", texture}, {"roomId", room}, {"trackSid", cameraSid}})
          .ok());
  call("setSubscribed", {{"roomId", room}, {"trackSid", cameraSid}, {"subscribed", true}});
  Value back = waitEvent(room, "trackSubscribed", {}, mark);
  EXPECT_TRUE((*publication(back["participant"], "camera"))["subscribed"].asBool());
  auto subs = sfu_.sent("10001", "subscription");
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]["subscribe"], false);
  EXPECT_EQ(subs[1]["subscribe"], true);

  // The camera: published on first enabling; muted it holds no capture pipeline.
  EXPECT_TRUE(
      call(
          "setCameraEnabled",
          {{"roomId", room}, {"enabled", true}, {"width", 320}, {"height", 180}, {"frameRate", 15}})
          .asBool());
  ASSERT_TRUE(until([&] { return sfu_.participant("10001")["tracks"].size() == 2; }));
  EXPECT_EQ(plugin_->openCaptureDevices(), 2u);
  EXPECT_FALSE(call("setCameraEnabled", {{"roomId", room}, {"enabled", false}}).asBool());
  EXPECT_EQ(plugin_->openCaptureDevices(), 1u);
  call("setMicrophoneEnabled", {{"roomId", room}, {"enabled", false}});
  ASSERT_TRUE(until([&] { return sfu_.sent("10001", "mute").size() == 2; }));
  const json tracks = sfu_.participant("10001")["tracks"];
  for (const json& t : tracks) EXPECT_TRUE(t["muted"]) << t.dump();
  EXPECT_TRUE(call("setCameraEnabled", {{"roomId", room}, {"enabled", true}}).asBool());
  EXPECT_EQ(plugin_->openCaptureDevices(), 2u);
  Value local = call("getSnapshot", {{"roomId", room}})["localParticipant"];
  EXPECT_FALSE((*publication(local, "camera"))["muted"].asBool());
  EXPECT_TRUE((*publication(local, "microphone"))["muted"].asBool());
  call("videoRendererDispose", {{"textureId", texture}});
  call("disconnect", {{"roomId", room}});
  EXPECT_EQ(waitEvent(room, "disconnected")["reason"].asString(), "CLIENT_INITIATED");
  EXPECT_EQ(plugin_->openCaptureDevices(), 0u);
  EXPECT_FALSE(plugins::rtc::AudioPlayback::current());
}

// Two of our rooms in one room of the SFU: data on both channels arrives with its sender;
// speaker, quality, recording and metadata updates arrive in the order they were made.
TEST_F(LiveKitClientTest, DataAndRoomUpdatesReachTheOthers) {
  const std::string a = join("10001", "小明");
  const std::string b = join("10002", "小刚");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  waitEvent(a, "participantConnected",
            [](const Value& e) { return e["participant"]["identity"].asString() == "10002"; });
  // The reliable channel may open a moment after the join.
  ASSERT_TRUE(until([&] {
    return plugintest::call(channel_, "publishData",
                            ValueMap{{"roomId", a},
                                     {"data", engine::Bytes{'h', 'i'}},
                                     {"reliable", true},
                                     {"topic", "chat"}})
        .ok();
  }));
  ASSERT_TRUE(until([&] {
    return plugintest::call(channel_, "publishData",
                            ValueMap{{"roomId", b},
                                     {"data", "{\"type\":\"titleEdit\",\"title\":\"周会\"}"},
                                     {"reliable", false}})
        .ok();
  }));
  Value reliable = waitEvent(b, "dataReceived");
  EXPECT_EQ(reliable["identity"].asString(), "10001");
  EXPECT_EQ(reliable["kind"].asString(), "reliable");
  EXPECT_EQ(reliable["topic"].asString(), "chat");
  EXPECT_EQ(reliable["data"].asBytes(), (engine::Bytes{'h', 'i'}));
  Value lossy = waitEvent(a, "dataReceived");
  EXPECT_EQ(lossy["identity"].asString(), "10002");
  EXPECT_EQ(lossy["kind"].asString(), "lossy");
  const std::string title = "{\"type\":\"titleEdit\",\"title\":\"周会\"}";
  EXPECT_EQ(lossy["data"].asBytes(), engine::Bytes(title.begin(), title.end()));

  const std::size_t mark = events_.size();
  sfu_.control({{"cmd", "speaker"}, {"identity", kVirtual}, {"level", "0.9"}});
  sfu_.control({{"cmd", "quality"}, {"identity", kVirtual}, {"quality", "POOR"}});
  sfu_.control({{"cmd", "recording"}, {"on", "1"}});
  sfu_.control({{"cmd", "metadata"}, {"metadata", "周会"}});
  Value speaking = waitEvent(a, "activeSpeakersChanged", {}, mark);
  const Value& speaker = speaking["participants"].asList().at(0);
  EXPECT_EQ(speaker["identity"].asString(), kVirtual);
  EXPECT_TRUE(speaker["isSpeaking"].asBool());
  EXPECT_NEAR(speaker["audioLevel"].asDouble(), 0.9, 1e-6);
  EXPECT_GT(speaker["lastSpokeAt"].asInt(), 0);
  EXPECT_EQ(waitEvent(a, "connectionQualityChanged", {}, mark)["participant"]["connectionQuality"]
                .asString(),
            "poor");
  EXPECT_TRUE(waitEvent(a, "recordingStatusChanged", {}, mark)["isRecording"].asBool());
  EXPECT_EQ(waitEvent(a, "roomMetadataChanged", {}, mark)["metadata"].asString(), "周会");
  EXPECT_LT(indexOf(a, "activeSpeakersChanged", mark),
            indexOf(a, "connectionQualityChanged", mark));
  EXPECT_LT(indexOf(a, "connectionQualityChanged", mark),
            indexOf(a, "recordingStatusChanged", mark));
  EXPECT_TRUE(call("getSnapshot", {{"roomId", a}})["isRecording"].asBool());

  // A device id cannot steer the capture pipeline.
  engine::MethodResult bad = plugintest::call(
      channel_, "setMicrophoneEnabled",
      ValueMap{{"roomId", a}, {"enabled", true}, {"deviceId", "x\" ! filesink location=/tmp/x"}});
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unknown microphone");

  call("disconnect", {{"roomId", a}});
  waitEvent(b, "participantDisconnected",
            [](const Value& e) { return e["participant"]["identity"].asString() == "10001"; });
}

// A dropped socket: attempts, then a resume on the same transports. A failed transport: a
// full rejoin. A room closed on the server: disconnected with its reason.
TEST_F(LiveKitClientTest, ResumesRejoinsAndEndsWithTheServersReason) {
  const std::string room = join("10001", "小明", {{"microphone", true}});
  ASSERT_FALSE(room.empty());
  const std::string firstSid = sfu_.participant("10001")["sid"];
  std::size_t mark = events_.size();
  sfu_.control({{"cmd", "drop"}, {"identity", "10001"}});
  Value attempt = waitEvent(room, "reconnectAttempt", {}, mark);
  EXPECT_EQ(attempt["attempt"].asInt(), 1);
  EXPECT_EQ(attempt["maximum"].asInt(), 10);
  EXPECT_EQ(attempt["delay"].asInt(), 0);
  EXPECT_FALSE(waitEvent(room, "reconnected", {}, mark)["fullRejoin"].asBool());
  json me = sfu_.participant("10001");
  EXPECT_EQ(me["sid"], firstSid);
  EXPECT_EQ(me["joins"], 1);
  EXPECT_EQ(me["resumes"], 1);

  mark = events_.size();
  call("failTransportForTest", {{"roomId", room}});
  EXPECT_TRUE(waitEvent(room, "reconnected", {}, mark)["fullRejoin"].asBool());
  // A new join: the SFU holds a new participant under our identity.
  me = sfu_.participant("10001");
  EXPECT_NE(me["sid"], firstSid);
  EXPECT_EQ(me["resumes"], 0);
  // Our microphone went out again on the new transports.
  ASSERT_TRUE(until([&] { return !sfu_.participant("10001")["tracks"].empty(); }));
  EXPECT_EQ(call("getSnapshot", {{"roomId", room}})["remoteParticipants"].asList().size(), 1u);

  sfu_.control({{"cmd", "close"}});
  EXPECT_EQ(waitEvent(room, "disconnected")["reason"].asString(), "ROOM_DELETED");
  EXPECT_EQ(plugin_->openCaptureDevices(), 0u);
}

TEST_F(LiveKitClientTest, ARefusedTokenFailsTheConnectWithTheReason) {
  engine::MethodResult r = connect("10003", "坏", {}, "not-the-secret");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "connect_failed");
  EXPECT_NE(r.error().message.find("invalid token signature"), std::string::npos)
      << r.error().message;
  EXPECT_EQ(r.error().message.find("access_token"), std::string::npos);
}

}  // namespace
