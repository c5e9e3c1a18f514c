// The session manager's operations against a fake engine: configurations, offers, media,
// ICE reports and restarts, closing calls and transfers side by side, the screen switch.
#include <gtest/gtest.h>

#include "app/crash/crash_reporter.h"
#include "app/shell/shell_slots.h"
#include "core/async/manual_clock.h"
#include "core/push/push_handlers.h"
#include "core/state/container.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/ice_config.h"
#include "features/calls/install.h"
#include "tests/core/async/log_capture.h"
#include "tests/features/calls/peer_session_test_env.h"

namespace callstest {
namespace {

using calls::VideoSource;
using nlohmann::json;

// Checks the two configuration builders on made-up settings, then the default values, and last
// that each kind of session is created with its own map and that the relay account stays out of
// the log.
TEST_F(PeerSessionTest, ConfigurationsComeFromTheSettingsInTheirForms) {
  core::Settings s = core::settings();
  s.stunHost1 = "s1.example";
  s.stunHost2 = "s2.example";
  s.stunHost3 = "s3.example";
  s.turnHost = "relay.example";
  s.turnUsername = "user9";
  s.turnCredential = "secret9";
  // The first server is given under "urls" with a port, the other two under "url" without one. The
  // forms differ and are compared as they are.
  const Value stun = ValueList{ValueMap{{"urls", "stun:s1.example:19302"}},
                               ValueMap{{"url", "stun:s2.example"}},
                               ValueMap{{"url", "stun:s3.example"}}};
  Value media = calls::mediaIceConfig(s);
  ValueList servers = media["iceServers"].asList();
  ASSERT_EQ(servers.size(), 4u);
  // The first three servers are the same list the data configuration uses; the relay comes fourth
  // and is checked by itself.
  EXPECT_EQ(Value(ValueList(servers.begin(), servers.begin() + 3)), stun);
  EXPECT_EQ(servers[3], Value(ValueMap{{"url", "turn:relay.example:3478?transport=udp"},
                                       {"username", "user9"},
                                       {"credential", "secret9"}}));
  EXPECT_EQ(media["sdpSemantics"].asString(), "unified-plan");
  EXPECT_TRUE(media["encodedInsertableStreams"].asBool());
  Value data = calls::dataIceConfig(s);
  // A data session gets the STUN servers and no relay entry.
  EXPECT_EQ(data["iceServers"], stun);
  EXPECT_TRUE(data["encodedInsertableStreams"].asBool());
  // As shipped.
  core::Settings shipped = core::loadSettings(std::nullopt, [](const char*) { return nullptr; },
                                              [](const std::string&) {});
  // Nothing was passed in and each lookup gave null, so what remains are the built-in defaults.
  EXPECT_EQ(shipped.turnUsername, "relayacc4");
  EXPECT_EQ(shipped.turnCredential, "tokenpin8");

  // Each kind of session gets its own, and neither the account nor the map is logged.
  testsupport::LogCapture log;
  // The capture is already running, so text logged while either session is made would be found
  // below.
  invite("peer", "video");
  invite("peer", "data", "", "t1");
  auto made = engine_->argsOf("createPeerConnection");
  ASSERT_EQ(made.size(), 2u);
  // Connections are created in the order of the invites: index 0 is the video call, index 1 the
  // transfer.
  EXPECT_EQ(made[0]["configuration"], manager_->mediaIceConfig);
  EXPECT_EQ(made[1]["configuration"], manager_->dataIceConfig);
  EXPECT_EQ(made[0]["constraints"], calls::peerConnectionConstraints());
  EXPECT_FALSE(log.contains(core::settings().turnCredential));
  EXPECT_FALSE(log.contains("turn:"));
}

// Follows a video invite through the engine: media is opened, tracks are added, and the offer is
// made, altered, set locally and returned. A voice invite afterwards shows what happens to the
// shared local stream.
TEST_F(PeerSessionTest, AVideoInviteOpensTheCameraAndOffersTheBaselineProfile) {
  std::vector<std::shared_ptr<core::rtc::PeerConnection>> toStats;
  // The slot is shared by the whole process and this lambda holds a reference to a local, so it
  // has to be cleared before the test ends.
  calls::statsConnectionSlot() = [&](auto pc) { toStats.push_back(pc); };
  std::vector<std::string> localStreams;
  manager_->onLocalStream = [&](calls::StreamPtr s) { localStreams.push_back(s->id()); };

  // An ordered map keeps the order of insertion, so the order of the keys can be checked; plain
  // json would sort them.
  nlohmann::ordered_json offer = invite("peer", "video");
  std::vector<std::string> keys;
  for (auto& [k, v] : offer.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"to", "from", "description", "session_id", "media"}));
  EXPECT_EQ(offer["to"], "peer");
  EXPECT_EQ(offer["from"], kSelf);
  // No id was given, so it is put together from the own id and the peer's: me-peer.
  EXPECT_EQ(offer["session_id"], "me-peer");
  EXPECT_EQ(offer["media"], "video");
  const std::string sdp = offer["description"]["sdp"];
  EXPECT_EQ(sdp.find("640c1f"), std::string::npos);
  EXPECT_NE(sdp.find("a=fmtp:104 profile-level-id=42e032"), std::string::npos);
  // The text set locally is the one in the returned offer, so both ends work from the same profile
  // change.
  EXPECT_EQ(engine_->args["setLocalDescription"]["description"]["sdp"].asString(), sdp);
  // A media offer is made with empty constraints, unlike a data offer, which has its own.
  EXPECT_EQ(engine_->args["createOffer"]["constraints"], Value(ValueMap{}));

  const Value video = engine_->args["getUserMedia"]["constraints"]["video"];
  // The wanted sizes are passed as strings, not numbers.
  EXPECT_EQ(video["width"]["ideal"].asString(), "1280");
  EXPECT_EQ(video["height"]["ideal"].asString(), "720");
  EXPECT_EQ(video["facingMode"].asString(), "user");
  // Audio first, then video, each with the local stream; a sender for each.
  auto added = engine_->argsOf("addTrack");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]["trackId"].asString(), "a1");
  EXPECT_EQ(added[1]["trackId"].asString(), "v1");
  EXPECT_EQ(added[1]["streamIds"], Value(ValueList{"local1"}));
  // The manager keeps the senders because a later screen switch replaces the track in one of them.
  EXPECT_EQ(manager_->senders.size(), 2u);
  EXPECT_EQ(localStreams, std::vector<std::string>{"local1"});
  ASSERT_TRUE(manager_->sessions.count("me-peer"));
  // Creating the session reports New, and the invite reports Invite after it. The order is part of
  // the check.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, CallState>>{
                         {"me-peer", CallState::CallStateNew}, {"me-peer", CallState::CallStateInvite}}));
  EXPECT_EQ(toStats.size(), 1u);

  // A voice call opens the microphone only; it replaces the stream, leaving the first open.
  invite("other", "audio");
  EXPECT_EQ(engine_->args["getUserMedia"]["constraints"],
            Value(ValueMap{{"audio", true}, {"video", false}}));
  // One member holds the local stream for all calls, so after a second call it points at the
  // second stream.
  EXPECT_EQ(manager_->localStream->id(), "local2");
  // The first call is still running on its tracks, so taking the new stream must not stop or
  // dispose of the old one.
  EXPECT_EQ(engine_->count("trackStop"), 0u);
  EXPECT_EQ(engine_->count("streamDispose"), 0u);
  calls::statsConnectionSlot() = nullptr;
}

TEST_F(PeerSessionTest, ADataInviteRequestsTheChannelBeforeTheOffer) {
  std::vector<std::shared_ptr<core::rtc::PeerConnection>> toStats;
  // Installed to show that it is not called: a transfer's connection is kept out of the call
  // statistics.
  calls::statsConnectionSlot() = [&](auto pc) { toStats.push_back(pc); };
  std::vector<std::string> channels;
  manager_->onDataChannel = [&](SessionPtr s, calls::ChannelPtr c) {
    channels.push_back(s->sessionId + "/" + c->label());
  };
  // The id is given as an empty string, which is used as it is. It is not replaced by one built
  // from the two users, as happens when no id is passed.
  json offer = invite("peer", "data", "dev9", "");
  // Holds both when the media entry is absent and when it says "data".
  EXPECT_FALSE(offer.contains("media") && offer["media"] != "data");
  ASSERT_TRUE(manager_->sessions.count(""));  // an empty id is a key like any other
  EXPECT_EQ(manager_->sessions[""]->deviceId.value_or("-"), "dev9");
  EXPECT_EQ(engine_->count("getUserMedia"), 0u);
  EXPECT_TRUE(toStats.empty());
  auto& order = engine_->calls;
  // Gives the position of a method's first call. A method that was never called gives the length
  // of the list, so a missing createDataChannel cannot pass as the earlier one.
  auto at = [&](const std::string& m) { return std::find(order.begin(), order.end(), m) - order.begin(); };
  // A channel requested after the offer would not be part of it, and the first negotiation would
  // leave it out.
  EXPECT_LT(at("createDataChannel"), at("createOffer"));
  EXPECT_EQ(engine_->args["createDataChannel"]["label"].asString(), "fileTransfer");
  // With negotiated set to false, the channel is announced to the far end in-band, so the other
  // side does not create it too.
  EXPECT_EQ(engine_->args["createDataChannel"]["options"],
            Value(ValueMap{{"ordered", true},
                           {"maxRetransmitTime", -1},
                           {"maxRetransmits", -1},
                           {"protocol", "sctp"},
                           {"negotiated", false},
                           {"id", 0}}));
  EXPECT_EQ(engine_->args["createOffer"]["constraints"], calls::dataOfferConstraints());
  // The part before the slash is the session id, empty here.
  EXPECT_EQ(channels, std::vector<std::string>{"/fileTransfer"});

  // Messages of an attached channel reach onDataChannelMessage.
  std::vector<std::string> messages;
  // Set after the channel was attached, so the handler in place when a message arrives must be the
  // one used.
  manager_->onDataChannelMessage = [&](SessionPtr, calls::ChannelPtr,
                                       const core::rtc::DataChannelMessage& m) {
    messages.push_back(m.text);
  };
  testsupport::LogCapture log;
  // The fake engine names a channel after its connection: dc-pc1 belongs to pc1.
  emit({{"event", "dataChannelState"}, {"dataChannelId", "dc-pc1"}, {"state", "open"}});
  emit({{"event", "dataChannelMessage"}, {"dataChannelId", "dc-pc1"}, {"binary", false},
        {"data", "hello"}});
  EXPECT_EQ(messages, std::vector<std::string>{"hello"});
  // The logged text has no space between the name and the state.
  EXPECT_TRUE(log.contains("DATA_CHANNEL onDataChannelStateopen"));
  calls::statsConnectionSlot() = nullptr;
}

// Runs a table of engine states against a call on pc1 and a transfer on pc2. Both must report the
// same states, each through its own callback.
TEST_F(PeerSessionTest, StateChangesReportByKind) {
  invite("peer", "video");
  invite("peer", "data", "", "t1");  // pc2
  reports.clear();
  testsupport::LogCapture log;
  struct Case {
    const char* kind;
    const char* state;
    std::vector<CallState> reported;
  };
  // Connected and completed come from the ICE state alone; a connectionState of connected or
  // failed reports nothing. An ICE state of failed is not in this table, because it starts a
  // restart and has its own tests.
  const Case cases[] = {
      {"connectionState", "connecting", {CallState::CallStateConnecting}},
      {"connectionState", "connected", {}},
      {"connectionState", "failed", {}},
      {"iceConnectionState", "checking", {CallState::CallStateConnecting}},
      {"iceConnectionState", "connected", {CallState::CallStateConnected}},
      {"iceConnectionState", "completed", {CallState::CallStateCompleted}},
      {"iceConnectionState", "new", {}},
      {"iceConnectionState", "disconnected", {}},
      {"iceConnectionState", "closed", {}},
      {"iceGatheringState", "complete", {}},
      {"signalingState", "have-local-offer", {}},
  };
  for (const Case& c : cases) {
    for (const char* pc : {"pc1", "pc2"}) {
      // Both lists are emptied before each event, so a report is matched to exactly one state and
      // connection.
      reports.clear();
      dataReports.clear();
      emitState(pc, c.kind, c.state);
      auto& got = std::string(pc) == "pc1" ? reports : dataReports;
      // The list of the other kind must stay empty, or a transfer's progress would show up as that
      // of the call.
      auto& quiet = std::string(pc) == "pc1" ? dataReports : reports;
      std::vector<CallState> states;
      for (auto& [id, s] : got) states.push_back(s);
      EXPECT_EQ(states, c.reported) << c.kind << " " << c.state << " " << pc;
      EXPECT_TRUE(quiet.empty()) << c.kind << " " << c.state << " " << pc;
    }
  }
  EXPECT_TRUE(log.contains("WEBRTC onConnectionState: connecting"));
  EXPECT_TRUE(log.contains("WEBRTC onIceConnectionState: completed"));
  EXPECT_TRUE(log.contains("WEBRTC onIceGatheringState: complete"));
  EXPECT_TRUE(log.contains("WEBRTC onSignalingState: have-local-offer"));
  EXPECT_EQ(calls::callStateText(CallState::CallStateCompleted), "CallState.CallStateCompleted");
  EXPECT_EQ(calls::videoSourceText(VideoSource::Screen), "VideoSource.Screen");
}

// The crash-report server is the stand-in; the retry messages arrive as envelopes.
class IceRetryTest : public PeerSessionTest {
 protected:
  void SetUp() override {
    PeerSessionTest::SetUp();
    // Accepts each envelope so that the body can be read back from the recorded requests.
    service_->on("POST", "api/3/envelope/", [](const standin::RecordedRequest&) {
      return standin::Reply{200, "application/json", "{\"id\":\"x\"}"};
    });
    app::CrashReportOptions o = app::configureCrashReporting();
    o.dsn = "http://0123456789abcdef0123456789abcdef@" + service_->baseUrl().substr(7) + "3";
    run(app::CrashReporter::instance().init(o, [] {}));
  }
  void TearDown() override {
    // The reporter is one object for the process. It is set up again with default options before
    // the base fixture takes away the server its address points to.
    run(app::CrashReporter::instance().init({}, {}));
    PeerSessionTest::TearDown();
  }
  // Returns the retry numbers found in the reports sent so far, highest first.
  std::vector<std::string> retryMessages() {
    // Never true, so the loop runs for the full 300 ms of real time and the reports can reach the
    // server even while a manual clock is active.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    std::vector<std::string> out;
    for (const auto& r : service_->requestsTo("api/3/envelope/")) {
      const auto at = r.body.find("重试次数: ");
      // Takes the one character after the marker, which is enough for single-digit counts. The
      // size is in bytes, like the position find() returns, so the multi-byte text before it does
      // no harm.
      if (at != std::string::npos) out.push_back(r.body.substr(at + std::string("重试次数: ").size(), 1));
    }
    // Sent in order, but over separate requests that may overtake each other.
    std::sort(out.rbegin(), out.rend());
    return out;
  }
  std::vector<CallState> states() const {
    std::vector<CallState> out;
    for (auto& [id, s] : reports) out.push_back(s);
    return out;
  }
};

TEST_F(IceRetryTest, ThreeRestartsCountDownThenTheFourthFailureFails) {
  // With the manual clock, the grace period of a restart cannot run out by itself between the
  // events below.
  core::ScopedManualClock clock;
  invite("peer", "video");
  reports.clear();
  // Each failure uses up one restart, and the checking state that follows reports Connecting and
  // ends the wait for that restart. Three rounds give three restarts and three Connecting reports,
  // and no Failed.
  for (int i = 0; i < 3; ++i) {
    emitState("pc1", "iceConnectionState", "failed");
    emitState("pc1", "iceConnectionState", "checking");  // the restart is under way
  }
  EXPECT_EQ(engine_->count("restartIce"), 3u);
  EXPECT_EQ(states(), std::vector<CallState>(3, CallState::CallStateConnecting));
  // The restarts are used up, so this failure is reported and the engine is not asked again.
  emitState("pc1", "iceConnectionState", "failed");
  EXPECT_EQ(states().back(), CallState::CallStateFailed);
  EXPECT_EQ(engine_->count("restartIce"), 3u);
  EXPECT_EQ(retryMessages(), (std::vector<std::string>{"3", "2", "1"}));
  // A checking state in time kept each restart alive: nothing more is due.
  clock.advance(calls::kIceRestartGrace * 2);
  // Three Connecting and one Failed. A grace period still running would have added another entry
  // when the clock moved on.
  EXPECT_EQ(states().size(), 4u);
}

// The counterpart of the test above: after the first failure the engine sends no further state, so
// the running out of each grace period has to move the countdown on.
TEST_F(IceRetryTest, ARestartThatBringsNothingCountsAsTheNextFailure) {
  core::ScopedManualClock clock;
  invite("peer", "video");
  reports.clear();
  // The attempt is still counted by the fake, which is why restartIce can be checked below
  // although it fails.
  engine_->failing.insert("restartIce");  // the engine cannot restart
  emitState("pc1", "iceConnectionState", "failed");
  // One millisecond short of the limit: the first restart must still be waited for.
  clock.advance(calls::kIceRestartGrace - std::chrono::milliseconds(1));
  EXPECT_EQ(engine_->count("restartIce"), 1u);
  // Each round lets one grace period run out. The first brings restart two, the second restart
  // three, and the third ends in Failed.
  for (int i = 0; i < 3; ++i) {
    clock.advance(calls::kIceRestartGrace);
    testsupport::drainLoop();
  }
  EXPECT_EQ(engine_->count("restartIce"), 3u);
  // No checking state was sent, so Failed is the single report, and it comes just once.
  EXPECT_EQ(states(), std::vector<CallState>{CallState::CallStateFailed});
  EXPECT_EQ(retryMessages(), (std::vector<std::string>{"3", "2", "1"}));
}

// Both sessions belong to the same friend, so closing must go by the session's kind and id and not
// by the peer alone.
TEST_F(PeerSessionTest, ClosingATransferLeavesTheCallToTheSameFriendRunning) {
  invite("friend", "video");                  // pc1
  invite("friend", "data", "", "transfer");   // pc2
  auto call = manager_->sessions["me-friend"];
  // Kept to check below that the very same stream object is still in place.
  const auto localStream = manager_->localStream;
  run(manager_->closeSession(manager_->sessions["transfer"]));
  testsupport::drainLoop();
  EXPECT_EQ(engine_->count("trackStop"), 0u);
  EXPECT_EQ(manager_->localStream, localStream);
  // One sender for audio and one for video; the transfer has none of its own to take away.
  EXPECT_EQ(manager_->senders.size(), 2u);
  EXPECT_EQ(closedConnections(), std::vector<std::string>{"pc2"});
  // Closing a transfer closes its channel as well as its connection.
  EXPECT_EQ(engine_->args["dataChannelClose"]["dataChannelId"].asString(), "dc-pc2");
  ASSERT_TRUE(manager_->sessions.count("me-friend"));
  EXPECT_FALSE(manager_->sessions.count("transfer"));
  // The call's reports still arrive.
  reports.clear();
  // A report after the close shows that pc1 is still listened to, not just left in the map.
  emitState("pc1", "iceConnectionState", "connected");
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(PeerSessionTest, ClosingACallStopsItsMediaAndTakesThePeersOtherCallsButNoTransfer) {
  invite("friend", "data", "", "transfer");  // pc1
  invite("friend", "video");                 // pc2, stream 1
  // A second media session of the same friend, stored by a call page.
  auto second = run(manager_->createSession(nullptr, "audio", "friend", "friend-me"));  // pc3
  // Stored by hand under the reversed id. The close must therefore find it by its peer, since
  // friend-me and me-friend are different keys.
  manager_->sessions["friend-me"] = second;
  testsupport::drainLoop();
  // Set directly, without a share, to show that ending the call puts the source back to the
  // camera.
  manager_->videoSource = VideoSource::Screen;
  run(manager_->closeSession(manager_->sessions["me-friend"]));
  testsupport::drainLoop();
  // The newest local stream (stream 2): audio, in order, then released.
  auto stopped = engine_->argsOf("trackStop");
  // The voice session's stream took the place of the video call's, so the one stop is for a2, the
  // single track of the newest stream.
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["trackId"].asString(), "a2");
  EXPECT_EQ(engine_->count("streamDispose"), 1u);
  EXPECT_EQ(manager_->localStream, nullptr);
  EXPECT_TRUE(manager_->senders.empty());
  EXPECT_EQ(manager_->videoSource, VideoSource::Camera);
  // The other call left the map and was closed; the transfer stays open.
  EXPECT_EQ(closedConnections(), (std::vector<std::string>{"pc2", "pc3"}));
  EXPECT_EQ(manager_->sessions.size(), 1u);
  EXPECT_TRUE(manager_->sessions.count("transfer"));
}

TEST_F(PeerSessionTest, ClosingOneOwnDeviceSessionLeavesTheOthers) {
  // All three go to the own user id, so the peer is the same and only the session id tells them
  // apart. They get pc1, pc2 and pc3 in this order.
  for (const char* id : {"d1", "d2", "d3"}) invite(kSelf, "data", std::string("dev-") + id, id);
  run(manager_->closeSession(manager_->sessions["d2"]));
  EXPECT_EQ(manager_->sessions.size(), 2u);
  EXPECT_TRUE(manager_->sessions.count("d1") && manager_->sessions.count("d3"));
  EXPECT_EQ(closedConnections(), std::vector<std::string>{"pc2"});

  // closeSessionById starts the same close; an unknown id does nothing.
  manager_->closeSessionById("nobody");
  manager_->closeSessionById("d3");
  // closeSessionById is called without anything to wait on, so the loop has to run before the
  // result is there.
  testsupport::drainLoop();
  EXPECT_EQ(closedConnections(), (std::vector<std::string>{"pc2", "pc3"}));
  EXPECT_EQ(manager_->sessions.size(), 1u);
}

// Two calls with different friends end together, while the transfer stays in the map with its
// channel open.
TEST_F(PeerSessionTest, CloseAllEndsTheCallOnly) {
  invite("friend", "data", "", "transfer");  // pc1
  invite("friend", "video");                 // pc2
  invite("other", "audio");                  // pc3
  run(manager_->closeAllSessions());
  testsupport::drainLoop();
  EXPECT_EQ(closedConnections(), (std::vector<std::string>{"pc2", "pc3"}));
  EXPECT_EQ(engine_->count("dataChannelClose"), 0u);
  EXPECT_EQ(manager_->localStream, nullptr);
  ASSERT_EQ(manager_->sessions.size(), 1u);
  EXPECT_TRUE(manager_->sessions.count("transfer"));
  // The senders went with their connections.
  EXPECT_TRUE(manager_->senders.empty());
}

// Goes through the switch in order: refused without a call, camera to screen, refused twice while
// sharing, and back to the camera. The track ids show what the sender carries at each step: v1 is
// the camera, sv the screen.
TEST_F(PeerSessionTest, ScreenShareAndBack) {
  std::vector<std::string> shown;
  manager_->onLocalStream = [&](calls::StreamPtr s) { shown.push_back(s->id()); };
  // Without a local stream the call has to return before it uses its argument, which is null here.
  manager_->switchToScreenShare(nullptr);  // no local stream yet
  invite("friend", "video");
  // The invite has already reported the camera stream, so it is removed before the switches are
  // recorded.
  shown.clear();
  auto screen = std::make_shared<core::rtc::MediaStream>(
      "screen", std::vector<std::shared_ptr<core::rtc::MediaStreamTrack>>{
                    std::make_shared<core::rtc::MediaStreamTrack>("sv", "video", "screen", true)});
  manager_->switchToScreenShare(screen);
  testsupport::drainLoop();
  EXPECT_EQ(manager_->videoSource, VideoSource::Screen);
  auto replaced = engine_->argsOf("replaceTrack");
  // The new track goes into the existing video sender, so the audio sender is left alone.
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0]["senderId"].asString(), "sender-v1");
  EXPECT_EQ(replaced[0]["trackId"].asString(), "sv");
  // Already sharing: nothing.
  manager_->switchToScreenShare(screen);
  testsupport::drainLoop();
  EXPECT_EQ(engine_->count("replaceTrack"), 1u);
  // One entry after two calls: the repeated switch does not show the screen again.
  EXPECT_EQ(shown, std::vector<std::string>{"screen"});

  // Another capture offered while sharing is refused and ended, not left running.
  auto second = std::make_shared<core::rtc::MediaStream>(
      "screen2", std::vector<std::shared_ptr<core::rtc::MediaStreamTrack>>{
                     std::make_shared<core::rtc::MediaStreamTrack>("sv2", "video", "screen", true)});
  manager_->switchToScreenShare(second);
  testsupport::drainLoop();
  EXPECT_EQ(engine_->count("replaceTrack"), 1u);
  // The screen shared first is not the one released; the id tells them apart.
  EXPECT_EQ(engine_->args["streamDispose"]["streamId"].asString(), "screen2");

  // This method has two effects, depending on the source: while sharing it brings the camera track
  // back, and on the camera it switches between cameras.
  manager_->switchToCamera();
  testsupport::drainLoop();
  EXPECT_EQ(manager_->videoSource, VideoSource::Camera);
  // The camera track from the start of the call goes back into the sender.
  EXPECT_EQ(engine_->args["replaceTrack"]["trackId"].asString(), "v1");
  EXPECT_EQ(shown, (std::vector<std::string>{"screen", "local1"}));
  // The screen's capture ends once the camera is back in the sender.
  EXPECT_EQ(engine_->args["trackStop"]["trackId"].asString(), "sv");
  EXPECT_EQ(engine_->args["streamDispose"]["streamId"].asString(), "screen");
  // On the camera already: the camera is switched, nothing else.
  manager_->switchToCamera();
  testsupport::drainLoop();
  EXPECT_EQ(engine_->args["mediaStreamTrackSwitchCamera"]["trackId"].asString(), "v1");
  // One replacement to the screen and one back; switching cameras adds none.
  EXPECT_EQ(engine_->count("replaceTrack"), 2u);

  // Both tracks start enabled, so one toggle each turns them off, on the video track first and
  // then the audio track.
  manager_->toggleLocalVideo();
  manager_->toggleLocalAudio();
  testsupport::drainLoop();
  auto toggled = engine_->argsOf("mediaStreamTrackSetEnabled");
  ASSERT_EQ(toggled.size(), 2u);
  EXPECT_EQ(toggled[0], Value(ValueMap{{"trackId", "v1"}, {"enabled", false}}));
  EXPECT_EQ(toggled[1], Value(ValueMap{{"trackId", "a1"}, {"enabled", false}}));
}

// A call hung up while sharing: the capture ends with it, and the next call shares anew.
TEST_F(PeerSessionTest, AShareEndsWithItsCallAndTheNextCallSharesAgain) {
  // Makes a screen stream whose track id is built from its own: s1 carries s1-v. The two shares
  // can then be told apart in the engine's record.
  auto screen = [](const std::string& id) {
    return std::make_shared<core::rtc::MediaStream>(
        id, std::vector<std::shared_ptr<core::rtc::MediaStreamTrack>>{
                std::make_shared<core::rtc::MediaStreamTrack>(id + "-v", "video", "screen", true)});
  };
  invite("friend", "video");
  manager_->switchToScreenShare(screen("s1"));
  testsupport::drainLoop();
  // Closes the call while the screen is still in the sender, without going back to the camera
  // first.
  run(manager_->closeAllSessions());
  testsupport::drainLoop();
  EXPECT_EQ(manager_->videoSource, VideoSource::Camera);
  bool ended = false;
  // The list may hold other stopped tracks of the call too, so it is searched for the screen's.
  for (const auto& a : engine_->argsOf("trackStop")) ended |= a["trackId"].asString() == "s1-v";
  EXPECT_TRUE(ended);
  EXPECT_EQ(engine_->args["streamDispose"]["streamId"].asString(), "s1");

  // The same friend gives the same session id, so leftovers from the first call would show here.
  invite("friend", "video");
  manager_->switchToScreenShare(screen("s2"));
  testsupport::drainLoop();
  // If the source had stayed on Screen after the hang-up, this share would have been refused as a
  // second one.
  EXPECT_EQ(manager_->videoSource, VideoSource::Screen);
  auto replaced = engine_->argsOf("replaceTrack");
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[1]["trackId"].asString(), "s2-v");
  // The share must go into the new call's sender; the one kept from the closed connection would
  // send nothing.
  EXPECT_NE(replaced[1]["senderId"], replaced[0]["senderId"]);
}

TEST_F(PeerSessionTest, FailedOffersAndAnswersGiveEmptyMaps) {
  engine_->failing.insert("createOffer");
  // An offer that fails gives an empty map and no exception, and the session is already stored by
  // then, so it stays until it is closed.
  EXPECT_TRUE(invite("peer", "video").empty());
  EXPECT_TRUE(manager_->sessions.count("me-peer"));
  // An unknown id gives the same empty map as a failed answer.
  EXPECT_TRUE(run(manager_->createAnswer("nobody", "video")).empty());
  // A session without a connection.
  manager_->sessions["pending"] = std::make_shared<calls::PeerSession>();
  EXPECT_TRUE(run(manager_->createAnswer("pending", "data")).empty());
  // A failed media open stores nothing.
  engine_->failing.insert("getUserMedia");
  // Opening the media comes before the session is stored. Its error reaches the caller, and no
  // half-made session is left behind.
  EXPECT_THROW(invite("other", "audio"), std::exception);
  EXPECT_FALSE(manager_->sessions.count("me-other"));
}

TEST_F(PeerSessionTest, TheShellMakesTheManagerOnceAndItFollowsTheUser) {
  // The manager is shared by the process, so this test needs a start where none has been made.
  EXPECT_FALSE(PeerSessionManager::exists());
  try {
    PeerSessionManager::instance();
    ADD_FAILURE() << "no manager yet";
  } catch (const std::logic_error& e) {
    // Asking too early is an error with a fixed text and does not create a manager.
    EXPECT_STREQ(e.what(), core::kPeerManagerMissing);
  }
  EXPECT_FALSE(core::pushHandlers().peerSignal);
  // Fills the shell's slot used below.
  calls::install();
  // Settings belong to the whole process. The copy is put back at the end so that the test source
  // does not reach other tests.
  const core::Settings before = core::settings();
  core::Settings settings = before;
  settings.mediaCaptureSource = "test";
  core::setSettings(settings);
  core::Container container;
  core::currentUser.set_userid("1001");
  app::shellSlots().initPeerSessionManager(container);
  // The address is kept to show that the second start below returns the same object.
  auto* made = &PeerSessionManager::instance();
  EXPECT_EQ(made->selfId, "1001");
  EXPECT_EQ(calls::peerSessionContainer(), &container);
  // The handler for pushed signals was empty before and is set once the manager exists.
  ASSERT_TRUE(core::pushHandlers().peerSignal);
  // The engine hears the capture source of the settings.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !engine_->argsOf("configure").empty(); }));
  // The engine is told asynchronously, which is why the line above waits for the call to be
  // recorded.
  EXPECT_EQ(engine_->argsOf("configure")[0]["mediaCaptureSource"].asString(), "test");
  core::setSettings(before);
  core::currentUser.set_userid("2002");
  // A second start with another user keeps the manager and changes its own id from 1001 to 2002.
  app::shellSlots().initPeerSessionManager(container);
  EXPECT_EQ(&PeerSessionManager::instance(), made);
  EXPECT_EQ(made->selfId, "2002");
}

}  // namespace
}  // namespace callstest
