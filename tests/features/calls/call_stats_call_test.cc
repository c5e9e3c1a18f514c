// The statistics of a real call: two connections of the engine on 127.0.0.1 with the test
// camera and microphone, the caller's handed to the collector as the peer session manager
// hands it. The overlay shows the call's figures, a data session opened during the call
// leaves them on the call, and closing the call stops the timer.
#include <gtest/gtest.h>

#include "features/calls/call_stats_overlay.h"
#include "features/calls/call_stats_slot.h"
#include "tests/features/calls/call_stats_fixture.h"
#include "tests/features/calls/stats_overlay_rows.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace core::rtc;
using callstest::Pair;
using engine::ValueMap;

std::int64_t inboundVideoBytes(const engine::ValueList& reports) {
  std::int64_t bytes = 0;
  for (const auto& r : reports) {
    if (r["type"].asString() == "inbound-rtp" && r["kind"].asString() == "video")
      bytes = r["bytesReceived"].asInt();
  }
  return bytes;
}

TEST(CallStatsOfACall, OverlayShowsTheCallsFiguresAndStaysOnTheCall) {
  callstest::EngineOnLoopback engine;
  auto media = callstest::testCameraAndMicrophone();
  Pair call;
  callstest::connect(call, media);
  calls::statsConnectionSlot()(call.caller);

  uitest::TestWindow win(420, 520);
  auto* overlay = Gtk::make_managed<calls::CallStatsOverlay>();
  win.setContent(*overlay);
  std::vector<calls::CallStatsView>& samples = engine.samples;
  calls::startCallStats();
  ASSERT_TRUE(engine.period());
  // Let media flow for a while in real time, then read again.
  auto flowed = [&] {
    const std::int64_t start = inboundVideoBytes(core::blockOn(call.callee->getStats()));
    return testsupport::runLoopUntil(
        [&] { return inboundVideoBytes(core::blockOn(call.callee->getStats())) > start + 20000; });
  };
  ASSERT_TRUE(flowed());
  ASSERT_TRUE(engine.period());
  const calls::CallStatsView& v = samples.back();
  EXPECT_GT(v.videoSendKbps, 0);
  EXPECT_GT(v.audioSendKbps, 0);
  EXPECT_EQ(v.localResolution.rfind("320 * 240 @ ", 0), 0u) << v.localResolution;
  EXPECT_NE(v.localMimeTypes.find("VP8"), std::string::npos) << v.localMimeTypes;
  EXPECT_NE(v.localMimeTypes.find("; "), std::string::npos) << v.localMimeTypes;
  EXPECT_EQ(v.localAddress, "127.0.0.1");
  EXPECT_GT(v.localPort, 0);
  EXPECT_EQ(v.localCandidateType, "host");
  EXPECT_EQ(v.remoteCandidateType, "host");
  EXPECT_EQ(v.connectionKind, "direct");
  uitest::settle();
  EXPECT_EQ(callstest::shownUnder(*overlay, "Local Address:"),
            "127.0.0.1:" + std::to_string(v.localPort));
  EXPECT_EQ(callstest::shownUnder(*overlay, "P2P:"), "direct");
  uitest::writeSnapshot(*overlay, "calls/stats_overlay_in_call", 0xFF3A3A3A);

  // Our figure against the far side's: the bytes the caller counted as sent went through.
  const calls::CallStatsSnapshot ours = core::blockOn(calls::collectCallStats());
  const std::int64_t received = inboundVideoBytes(core::blockOn(call.callee->getStats()));
  EXPECT_GT(received, 0);
  EXPECT_GE(ours.videoSent.bytes, received * 9 / 10);

  // A data session of the user's own devices connects during the call; the manager does not
  // hand it to the statistics, which stay on the call.
  Pair data;
  callstest::connect(data, nullptr);
  ASSERT_TRUE(flowed());
  ASSERT_TRUE(engine.period());
  EXPECT_GT(samples.back().videoSendKbps, 0);
  EXPECT_EQ(samples.back().localResolution.rfind("320 * 240 @ ", 0), 0u);

  // The call ends: the next read fails and the timer stops; the overlay keeps its sample.
  core::blockOn(call.caller->close());
  const std::size_t before = samples.size();
  engine.clock.advance(calls::kCallStatsInterval);
  ASSERT_TRUE(
      testsupport::runLoopUntil([] { return !calls::CallStatsCollector::instance().running(); }));
  EXPECT_EQ(samples.size(), before);
  EXPECT_EQ(callstest::shownUnder(*overlay, "P2P:"), "direct");

  core::blockOn(call.callee->close());
  core::blockOn(data.caller->close());
  core::blockOn(data.callee->close());
  core::blockOn(media->dispose());
}

}  // namespace
