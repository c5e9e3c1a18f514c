// The call statistics against real peers: a call with headless chromium, whose own
// getStats must agree with our figures, and a call relayed by coturn, read as "relay".
#include <gtest/gtest.h>

#include <fstream>

#include "features/calls/call_stats_overlay.h"
#include "features/calls/call_stats_slot.h"
#include "tests/features/calls/call_stats_fixture.h"
#include "tests/features/calls/stats_overlay_rows.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/line_peer.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace core::rtc;
using engine::ValueList;
using engine::ValueMap;
using nlohmann::json;

constexpr const char* kTurnUser = "relayacc4";
constexpr const char* kTurnCredential = "tokenpin8";

// The order carries the result: chromium must have video and a chosen pair before our timer is
// read, two samples with traffic between them give the rate, and a direct read placed between two
// of chromium's reports is compared with them.
TEST(CallStatsWithPeers, OurFiguresAgreeWithChromiums) {
  callstest::EngineOnLoopback engine;
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("chromium_peer.py")});
  auto media = callstest::testCameraAndMicrophone();
  auto pc = core::blockOn(PeerConnection::create(ValueMap{}));
  std::string state;
  std::vector<core::Subscription> subs;
  subs.push_back(pc->onState("connectionState", [&](const std::string& s) { state = s; }));
  // Our candidates wait until chromium has its connection (made by "accept").
  std::vector<json> early;
  // Local candidates can turn up as soon as setLocalDescription runs, which is before "accept" is
  // sent, so the flag decides between holding a line back and sending it.
  bool accepted = false;
  subs.push_back(pc->onIceCandidate([&](const IceCandidate& c) {
    json line{{"cmd", "candidate"},
              {"candidate", c.candidate},
              {"sdpMid", c.sdpMid},
              {"sdpMLineIndex", c.sdpMLineIndex}};
    if (accepted) {
      peer.send(line);
    } else {
      early.push_back(line);
    }
  }));
  // Returning false leaves other events, such as "description" and "report", to the take() calls
  // below.
  peer.setListener([&](const json& e) {
    if (e.value("event", "") != "candidate") return false;
    // Both keys have to be present, since e is const and operator[] cannot add them. The type
    // checks cover null values, which become "" and -1.
    IceCandidate c{e.value("candidate", ""),
                   e["sdpMid"].is_string() ? e["sdpMid"].get<std::string>() : "",
                   e["sdpMLineIndex"].is_number() ? e["sdpMLineIndex"].get<int>() : -1};
    // An empty candidate string only marks the end of gathering, so there is nothing to add.
    if (!c.candidate.empty()) pc->addCandidate(c).detach();
    return true;
  });
  // The tracks go in before createOffer, otherwise the offer would describe no audio or video to
  // send.
  for (auto& track : media->tracks()) core::blockOn(pc->addTrack(track, media));
  SessionDescription offer = core::blockOn(pc->createOffer());
  core::blockOn(pc->setLocalDescription(offer));
  // "accept" has to be the first line sent, with the held candidates after it, because chromium
  // makes its connection on that command.
  peer.send({{"cmd", "accept"}, {"sdp", offer.sdp}});
  accepted = true;
  for (const json& line : early) peer.send(line);
  json answer = peer.take("description", {}, std::chrono::seconds(60));
  ASSERT_TRUE(answer.is_object()) << "chromium did not start";
  core::blockOn(pc->setRemoteDescription({answer.value("sdp", ""), "answer"}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return state == "connected"; }));
  // The connection is handed over before the timer starts. Without one the collector takes empty
  // snapshots and publishes nothing, and period() would wait in vain.
  calls::statsConnectionSlot()(pc);
  calls::startCallStats();

  json theirs;
  // Each pass asks for a new report. One without "pair" counts as size 0 and the polling goes on,
  // so the indexes 0 to 2 used further down exist once this holds.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    peer.send({{"cmd", "report"}});
    theirs = peer.take("report");
    return theirs.value("videoBytes", 0) > 200000 && theirs["pair"].size() == 3;
  })) << theirs.dump();
  // Two samples with media flowing in real time between them.
  ASSERT_TRUE(engine.period());
  // The manual clock jumps 2 s at once, but the rate is worked out from the readings themselves,
  // so real traffic has to pass between the samples. With a mark of 210000, the wait ends above
  // 260000 bytes.
  const std::int64_t mark = theirs.value("videoBytes", std::int64_t(0));
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    peer.send({{"cmd", "report"}});
    theirs = peer.take("report");
    return theirs.value("videoBytes", std::int64_t(0)) > mark + 50000;
  })) << theirs.dump();
  ASSERT_TRUE(engine.period());
  // This is the second sample, so its rate is measured against the first one taken above. It is a
  // copy, independent of later growth of the vector.
  const calls::CallStatsView v = engine.samples.back();
  // Our count of bytes sent, read between two of chromium's counts of bytes received: what
  // chromium counts lags behind (packets on their way, those sent before its keys were set,
  // its cached statistics), never ahead.
  auto received = [&] {
    // The report is stored in the outer variable on purpose: the pair checks at the end read the
    // last one fetched here.
    peer.send({{"cmd", "report"}});
    theirs = peer.take("report");
    return theirs.value("videoBytes", std::int64_t(0));
  };
  const std::int64_t before = received();
  // Read directly rather than through the timer, so that nothing but the two requests to chromium
  // surrounds it.
  const calls::CallStatsSnapshot ours = core::blockOn(calls::collectCallStats());
  const std::int64_t after = received();
  const std::int64_t sent = ours.videoSent.bytes;
  EXPECT_GT(before, 0);
  // Integer arithmetic for at most 105 % and at least 80 %: with 400000 bytes sent, the earlier
  // count may reach 420000 and the later one must reach 320000.
  EXPECT_LE(before, sent * 21 / 20) << theirs.dump();
  EXPECT_GE(after * 10, sent * 8) << theirs.dump();
  EXPECT_GT(v.videoSendKbps, 50);
  // The same path seen from both ends: chromium's remote candidate is our local one.
  EXPECT_EQ(theirs["pair"][2].get<std::string>(),
            v.localAddress + ":" + std::to_string(v.localPort));
  // Compares two yes/no answers: a relay at either end must make our kind "relay", and no relay
  // must not. The next check then settles which of the two it is here.
  EXPECT_EQ(theirs["pair"][0].get<std::string>() == "relay" ||
                theirs["pair"][1].get<std::string>() == "relay",
            v.connectionKind == "relay");
  EXPECT_EQ(v.connectionKind, "direct");
  EXPECT_EQ(v.localCandidateType, "host");

  // Stopped while the connection is still open, so no timer read meets a closed one.
  calls::stopCallStats();
  core::blockOn(pc->close());
  core::blockOn(media->dispose());
}

// Gives 0 both when the file cannot be opened, as the extraction then leaves the initial value
// alone, and when it holds no number. The caller takes 0 as no server.
int turnPort() {
  std::ifstream in(std::string(TURN_SERVER_STATE) + "/port");
  int port = 0;
  in >> port;
  return port;
}

TEST(CallStatsWithPeers, ACallRelayedByTurnReadsRelay) {
  const int port = turnPort();
  ASSERT_GT(port, 0) << "the turn_server fixture is not running";
  callstest::EngineOnLoopback engine;
  auto media = callstest::testCameraAndMicrophone();
  const std::string url = "turn:127.0.0.1:" + std::to_string(port) + "?transport=udp";
  // connect() registers callbacks that refer to this object, so it must stay in place while the
  // connections live.
  callstest::Pair call;
  // Both ends get this configuration. The "relay" policy rules out host candidates, which would
  // otherwise connect directly over 127.0.0.1.
  callstest::connect(call, media,
                     ValueMap{{"iceServers", ValueList{ValueMap{{"urls", url},
                                                                {"username", kTurnUser},
                                                                {"credential", kTurnCredential}}}},
                              {"iceTransportPolicy", "relay"}});
  calls::statsConnectionSlot()(call.caller);
  uitest::TestWindow win(420, 520);
  auto* overlay = Gtk::make_managed<calls::CallStatsOverlay>();
  // The overlay is in the window before the timer starts, so it is there for the single sample
  // taken.
  win.setContent(*overlay);
  calls::startCallStats();
  // One sample is enough, because the kind and the candidate type come from a single reading,
  // unlike a rate.
  ASSERT_TRUE(engine.period());
  EXPECT_EQ(engine.samples.back().localCandidateType, "relay");
  EXPECT_EQ(engine.samples.back().connectionKind, "relay");
  uitest::settle();
  EXPECT_EQ(callstest::shownUnder(*overlay, "P2P:"), "relay");
  calls::stopCallStats();
  core::blockOn(call.caller->close());
  core::blockOn(call.callee->close());
  core::blockOn(media->dispose());
}

}  // namespace
