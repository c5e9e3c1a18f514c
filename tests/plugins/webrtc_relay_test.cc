// The engine relayed through coturn on 127.0.0.1 (the turn_server fixture), with aiortc on
// the other side; the TURN credential stays out of every log line meanwhile.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;
using nlohmann::json;

constexpr const char* kTurnUser = "relayacc4";
constexpr const char* kTurnCredential = "tokenpin8";

std::mutex gLogMutex;
std::string gLog;

void keepGstLine(GstDebugCategory*, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                 GstDebugMessage* message, gpointer) {
  const gchar* text = gst_debug_message_get(message);
  std::lock_guard lock(gLogMutex);
  gLog += text ? text : "";
  gLog += "\n";
}

// GLib's last stop for every line, after any handler of a domain.
GLogWriterOutput keepGLibLine(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
  std::lock_guard lock(gLogMutex);
  for (gsize i = 0; i < count; ++i) {
    if (std::string(fields[i].key) != "MESSAGE") continue;
    gLog += fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                 : std::string(static_cast<const char*>(fields[i].value),
                                               fields[i].length);
    gLog += "\n";
  }
  return G_LOG_WRITER_HANDLED;
}

int turnPort() {
  std::ifstream in(std::string(TURN_SERVER_STATE) + "/port");
  int port = 0;
  in >> port;
  return port;
}

// The selected pair's candidate types from one side's report set.
std::pair<std::string, std::string> selectedTypes(const Value& reports) {
  std::string pairId;
  for (const Value& r : reports.asList()) {
    if (r["type"].asString() == "transport") pairId = r["selectedCandidatePairId"].asString();
  }
  std::string localId, remoteId, local, remote;
  for (const Value& r : reports.asList()) {
    if (r["id"].asString() == pairId) {
      localId = r["localCandidateId"].asString();
      remoteId = r["remoteCandidateId"].asString();
    }
  }
  for (const Value& r : reports.asList()) {
    if (r["id"].asString() == localId && r["type"].asString() == "local-candidate")
      local = r["candidateType"].asString();
    if (r["id"].asString() == remoteId && r["type"].asString() == "remote-candidate")
      remote = r["candidateType"].asString();
  }
  return {local, remote};
}

TEST(WebRtcRelay, RelayOnlyThroughTurnShowsRelayOnBothSidesAndNeverLogsTheCredential) {
  // Everything the ICE, DTLS and webrtcbin layers would say, at their most talkative.
  g_setenv("NICE_DEBUG", "all", TRUE);
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  gst_debug_remove_log_function(gst_debug_log_default);
  gst_debug_add_log_function(keepGstLine, nullptr, nullptr);
  gst_debug_set_threshold_from_string("webrtc*:7,nice*:7,dtls*:6,*:4", TRUE);
  g_log_set_writer_func(keepGLibLine, nullptr, nullptr);

  const int port = turnPort();
  ASSERT_GT(port, 0) << "the turn_server fixture is not running";
  const std::string url = "turn:127.0.0.1:" + std::to_string(port) + "?transport=udp";
  ValueMap turn{{"url", url}, {"username", kTurnUser}, {"credential", kTurnCredential}};

  testsupport::LinePeer peer({"/usr/bin/python3", peerScript("aiortc_peer.py")});
  RtcApp app;
  const std::string pc =
      app.createPeer({{"iceServers", ValueList{turn}}, {"iceTransportPolicy", "relay"},
                      {"sdpSemantics", "unified-plan"}, {"encodedInsertableStreams", true}});
  app.relayCandidates(pc, peer);
  Value channel = app.call("createDataChannel",
                           {{"peerConnectionId", pc}, {"label", "relayed"}, {"options", ValueMap{}}});
  // A video track: webrtcbin reports transports and pairs for media transports only.
  Value stream = app.call("getUserMedia", {{"constraints", ValueMap{{"video", true}}}});
  app.call("addTrack", {{"peerConnectionId", pc},
                        {"trackId", stream["tracks"].asList().at(0)["id"]},
                        {"streamIds", ValueList{stream["streamId"]}}});
  ValueMap offer = app.description(pc, "createOffer");
  peer.send({{"cmd", "accept"},
             {"sdp", offer["sdp"].asString()},
             {"config", {{"iceServers", {{{"urls", url}, {"username", kTurnUser},
                                          {"credential", kTurnCredential}}}}}}});
  app.setRemote(pc, "answer", peer.take("description").value("sdp", ""));
  app.waitState(pc, "connectionState", "connected");

  // Only relayed candidates left the engine.
  std::vector<std::string> relayed;
  for (const Value& e : app.events) {
    if (e["event"].asString() != "iceCandidate") continue;
    const std::string c = e["candidate"]["candidate"].asString();
    EXPECT_NE(c.find("typ relay"), std::string::npos) << c;
    std::istringstream words(c);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() > 5) relayed.push_back(w[4] + ":" + w[5]);
  }
  ASSERT_FALSE(relayed.empty());
  Value reports = app.call("getStats", {{"peerConnectionId", pc}});
  EXPECT_EQ(selectedTypes(reports).first, "relay") << reports.debugString();
  // aiortc's nominated pair reaches the engine's relayed address.
  peer.take("open");
  json report;
  testsupport::runLoopUntil([&] {
    peer.send({{"cmd", "report"}});
    report = peer.take("report");
    return report["pair"].size() == 3;
  });
  ASSERT_EQ(report["pair"].size(), 3u) << report.dump();
  // aiortc learns the relayed address from the checks before our trickled candidate lands
  // (peer-reflexive) or from the candidate: either way it is coturn's.
  const std::string remoteType = report["pair"][1];
  EXPECT_TRUE(remoteType == "relay" || remoteType == "prflx") << remoteType;
  EXPECT_NE(std::find(relayed.begin(), relayed.end(), report["pair"][2].get<std::string>()),
            relayed.end())
      << report.dump();

  // The relayed channel carries data.
  app.call("dataChannelSend", {{"dataChannelId", channel["dataChannelId"]}, {"type", "text"},
                               {"data", "0:via turn"}});
  EXPECT_EQ(peer.take("message").value("seq", ""), "0");

  app.call("close", {{"peerConnectionId", pc}});
  std::lock_guard lock(gLogMutex);
  EXPECT_GT(gLog.size(), 1000u) << "the log capture saw nothing";
  EXPECT_EQ(gLog.find(kTurnCredential), std::string::npos);
  gst_debug_set_default_threshold(GST_LEVEL_NONE);
  gst_debug_remove_log_function(keepGstLine);
}

}  // namespace
