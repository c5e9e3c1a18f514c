// Call statistics against a scripted engine channel on the manual clock: what a snapshot
// keeps of the reports, the sample derived from it and its rows, the 2-second timer and
// when it stops.
#include <gtest/gtest.h>

#include <atk/atk.h>
#include <gtkmm/box.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "engine/method_channel.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_overlay.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/install.h"
#include "tests/features/calls/stats_overlay_rows.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace std::chrono_literals;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

ValueMap rtp(const char* type, const char* kind, double timestamp, Value bytes,
             ValueMap more = {}) {
  ValueMap r{{"id", std::string(type) + "-" + kind},
             {"type", type},
             {"kind", kind},
             {"timestamp", timestamp}};
  r[std::string(type) == "outbound-rtp" ? "bytesSent" : "bytesReceived"] = std::move(bytes);
  for (auto& [k, v] : more) r[k] = v;
  return r;
}

// A call's reports: a selected pair of the given candidate types, VP8 and Opus both ways.
ValueList callReports(double timestamp, std::int64_t videoBytesSent, const char* localType = "host",
                      const char* remoteType = "host") {
  return {
      ValueMap{{"id", "c-vp8"}, {"type", "codec"}, {"mimeType", "video/VP8"}},
      ValueMap{{"id", "c-opus"}, {"type", "codec"}, {"mimeType", "audio/opus"}},
      ValueMap{{"id", "t"}, {"type", "transport"}, {"selectedCandidatePairId", "p1"}},
      ValueMap{{"id", "p1"},
               {"type", "candidate-pair"},
               {"localCandidateId", "l1"},
               {"remoteCandidateId", "r1"}},
      ValueMap{{"id", "l1"},
               {"type", "local-candidate"},
               {"address", "127.0.0.1"},
               {"port", 50000},
               {"candidateType", localType},
               {"networkType", "ethernet"},
               {"protocol", "udp"}},
      ValueMap{{"id", "r1"},
               {"type", "remote-candidate"},
               {"address", "127.0.0.1"},
               {"port", "50002"},
               {"candidateType", remoteType},
               {"protocol", "udp"},
               {"networkType", "wifi"}},
      rtp("outbound-rtp", "video", timestamp, videoBytesSent,
          {{"codecId", "c-vp8"},
           {"frameWidth", "640"},
           {"frameHeight", 480},
           {"framesPerSecond", 29.97},
           {"qualityLimitationReason", "cpu"}}),
      rtp("outbound-rtp", "audio", timestamp, 0, {{"codecId", "c-opus"}}),
      rtp("inbound-rtp", "video", timestamp, 0,
          {{"codecId", "c-vp8"},
           {"frameWidth", 320},
           {"frameHeight", 240},
           {"framesPerSecond", 15},
           {"jitterBufferDelay", 12.25}}),
      rtp("inbound-rtp", "audio", timestamp, 0, {{"codecId", "c-opus"}}),
  };
}

TEST(CallStatsSnapshot, KeepsWhatTheTableSaysAndTheLastReportOfAKind) {
  ValueList reports = callReports(1e6, 1000);
  reports.push_back(ValueMap{{"id", "p2"}, {"type", "candidate-pair"}, {"localCandidateId", "l1"}});
  reports.push_back(ValueMap{{"id", "x"}, {"type", "peer-connection"}});
  reports.push_back(rtp("outbound-rtp", "video", 2e6, "2500.9",
                        {{"headerBytesSent", "100"}, {"frameWidth", "1280"}}));
  const calls::CallStatsSnapshot s = calls::parseCallStats(reports);
  ASSERT_TRUE(s.codecs && s.candidatePairs && s.localCandidates && s.remoteCandidates);
  EXPECT_EQ(s.codecs->at("c-opus").mimeType, "audio/opus");
  EXPECT_EQ(s.selectedCandidatePairId, "p1");
  EXPECT_EQ(s.candidatePairs->size(), 1u);  // a pair without both ids is left out
  EXPECT_EQ(s.remoteCandidates->at("r1").port, 50002);
  EXPECT_EQ(s.remoteCandidates->at("r1").networkType, "");
  EXPECT_EQ(s.localCandidates->at("l1").networkType, "ethernet");
  // The later outbound video report replaced the first whole; texts read as numbers.
  EXPECT_EQ(s.videoSent.bytes, 2500);
  EXPECT_EQ(s.videoSent.headerBytes, 100);
  EXPECT_EQ(s.videoSent.frameWidth, 1280);
  EXPECT_EQ(s.videoSent.frameHeight, 0);
  EXPECT_EQ(s.videoSent.codecId, "");
  EXPECT_DOUBLE_EQ(s.videoReceived.jitterBufferDelay, 12.25);

  const calls::CallStatsSnapshot empty = calls::parseCallStats({});
  EXPECT_FALSE(empty.codecs || empty.remoteCandidates || empty.localCandidates);
}

TEST(CallStatsDerive, RatesOfEachStepIncludingOnesThatCannotBeMeasured) {
  struct Case {
    calls::RateTotal previous, current;
    double kbps;
  } cases[] = {
      {{0, 0}, {2000000, 2000000}, 8000.0},  // 2,000,000 bytes in 2,000,000 µs
      {{1000, 1e6}, {1000 + 250000, 3e6}, 1000.0},
      {{5000, 1e6}, {6000, 1e6}, 0},      // no time passed
      {{5000, 2e6}, {6000, 1e6}, 0},      // time ran backwards
      {{9000000, 9e6}, {1000, 10e6}, 0},  // a later call's first sample
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(calls::bitRateKbps(c.previous, c.current), c.kbps)
        << c.previous.bytes << "@" << c.previous.timestamp << " -> " << c.current.bytes << "@"
        << c.current.timestamp;
  }
}

TEST(CallStatsDerive, SampleRowsAndTotalsThatOutliveACall) {
  auto& deriver = calls::CallStatsDeriver::instance();
  const calls::RateTotal before = deriver.videoSent();
  std::vector<calls::CallStatsView> heard;
  core::Subscription sub =
      deriver.listen([&](const calls::CallStatsView& v) { heard.push_back(v); });

  // Measured against whatever the last sample of this process left (never reset).
  const double t0 = before.timestamp + 1e6;
  calls::deriveCallStats(calls::parseCallStats(callReports(t0, before.bytes + 10)));
  calls::deriveCallStats(calls::parseCallStats(callReports(t0 + 2e6, before.bytes + 10 + 2000000)));
  ASSERT_EQ(heard.size(), 2u);
  auto rows = calls::CallStatsOverlay::rowValues(heard[1]);
  const std::array<std::string, calls::kCallStatsRows> expected = {"video/VP8; audio/opus",
                                                                   "640 * 480 @ 29",
                                                                   "8000.0Kbps",
                                                                   "0.0Kbps",
                                                                   "127.0.0.1:50000",
                                                                   "udp/host",
                                                                   "ethernet",
                                                                   "video/VP8; audio/opus",
                                                                   "320 * 240 @ 15",
                                                                   "0.0Kbps",
                                                                   "0.0Kbps",
                                                                   "udp/host",
                                                                   "cpu",
                                                                   "12.2 ms",
                                                                   "direct"};
  EXPECT_EQ(rows, expected);

  // A new call starts its totals at 0 again: that step reads 0, not a negative figure, and
  // the one after it is measured from the new totals.
  calls::deriveCallStats(calls::parseCallStats(callReports(t0 + 4e6, 500, "host", "relay")));
  calls::deriveCallStats(
      calls::parseCallStats(callReports(t0 + 6e6, 500 + 250000, "host", "relay")));
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[2].videoSendKbps, 0);
  EXPECT_EQ(heard[3].videoSendKbps, 1000.0);
  EXPECT_EQ(heard[3].connectionKind, "relay");
  EXPECT_EQ(deriver.videoSent().bytes, 250500);

  // Without both codecs of a direction the mime text is empty; an unknown pair leaves the
  // candidate rows empty, and the path "direct".
  ValueList partial = callReports(t0 + 8e6, 250500, "relay", "relay");
  partial.erase(partial.begin() + 1);  // audio codec
  partial.erase(partial.begin() + 2);  // the pair ("p1")
  const calls::CallStatsView v = deriver.derive(calls::parseCallStats(partial));
  EXPECT_EQ(v.localMimeTypes, "");
  EXPECT_EQ(v.localCandidateType, "");
  EXPECT_EQ(v.localPort, 0);
  EXPECT_EQ(v.connectionKind, "direct");
}

// The engine channel of one connection whose getStats answers come from a script.
class StatsEngine {
 public:
  StatsEngine() {
    core::setPlatformMessenger(messenger_);
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "createPeerConnection")
            return r->success(ValueMap{{"peerConnectionId", "pc-1"}});
          if (call.method != "getStats") return r->success();
          ++reads;
          if (answers.empty() || answers.front().isNull()) {
            if (!answers.empty()) answers.pop_front();
            return r->error("unknown_peer_connection", "no peer connection with that id");
          }
          r->success(answers.front());
          answers.pop_front();
        });
  }
  ~StatsEngine() { core::setPlatformMessenger(nullptr); }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  engine::MethodChannel channel_{messenger_, core::rtc::kWebRtcChannel, engine::Side::Platform};
  std::deque<Value> answers;  // null: the read fails
  int reads = 0;
};

class CallStatsTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    calls::install();
    connection_ = core::blockOn(core::rtc::PeerConnection::create(ValueMap{}));
    calls::statsConnectionSlot()(connection_);
  }
  void TearDown() override {
    calls::stopCallStats();
    calls::CallStatsCollector::instance().setConnection(nullptr);
    connection_.reset();
    testsupport::drainLoop();
  }
  // Moves the clock and lets the read's answer arrive.
  void tick(std::chrono::milliseconds by = calls::kCallStatsInterval) {
    clock_.advance(by);
    testsupport::drainLoop();
  }

  core::ScopedManualClock clock_;
  StatsEngine engine_;
  std::shared_ptr<core::rtc::PeerConnection> connection_;
};

// A sample repaints only the rows whose text changed, and only their part of the box; what
// is then on screen is what a box painted afresh shows. The box widens for a value wider
// than any before and does not narrow again; assistive technologies read every row.
TEST(CallStatsOverlayRows, ASampleRepaintsOnlyTheRowsWhoseTextChanged) {
  uitest::TestWindow win(400, 640);
  auto* both = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* overlay = Gtk::make_managed<calls::CallStatsOverlay>();
  auto* fresh = Gtk::make_managed<calls::CallStatsOverlay>();  // given samples at the end
  both->pack_start(*overlay, Gtk::PACK_SHRINK);
  both->pack_start(*fresh, Gtk::PACK_SHRINK);
  win.setContent(*both);
  const int narrow = overlay->get_allocated_width();

  calls::CallStatsView first;
  first.connectionKind = "direct";
  first.videoSendKbps = 8000;
  first.localMimeTypes = "video/VP8; audio/opus";
  overlay->showSample(first);
  EXPECT_EQ(overlay->rowTexts(), calls::CallStatsOverlay::rowValues(first));
  uitest::settle();
  const int wide = overlay->get_allocated_width();
  EXPECT_GT(wide, narrow);

  GdkWindow* window = overlay->get_window()->gobj();
  auto invalid = [window] {
    cairo_region_t* region = gdk_window_get_update_area(window);  // and takes it
    cairo_rectangle_int_t box{0, 0, 0, 0};
    if (region) cairo_region_get_extents(region, &box);
    const int rects = region ? cairo_region_num_rectangles(region) : 0;
    if (region) cairo_region_destroy(region);
    return std::make_pair(rects, box);
  };
  uitest::render(*overlay, 0xFF000000);
  invalid();  // what the new size left to paint
  overlay->showSample(first);
  EXPECT_EQ(invalid().first, 0);

  calls::CallStatsView second = first;
  second.videoSendKbps = 1234.5;
  overlay->showSample(second);
  const auto [rects, box] = invalid();
  const int rowHeight = (overlay->get_allocated_height() - 2 * 10) / calls::kCallStatsRows;
  EXPECT_EQ(rects, 1);
  EXPECT_EQ(box.y, 10 + 2 * rowHeight);  // "Video Send:", the third row
  EXPECT_EQ(box.height, rowHeight);
  EXPECT_GE(box.x, 10 + 130);  // the value, not its label
  EXPECT_EQ(box.x + box.width, wide);
  EXPECT_EQ(callstest::shownUnder(*overlay, "Video Send:"), "1234.5Kbps");
  const std::string spoken = atk_object_get_name(overlay->get_accessible()->gobj());
  EXPECT_NE(spoken.find("Video Send: 1234.5Kbps\nAudio Send: 0.0Kbps"), std::string::npos)
      << spoken;
  EXPECT_NE(spoken.find("P2P: direct"), std::string::npos) << spoken;

  calls::CallStatsView third = second;
  third.localMimeTypes = "";
  overlay->showSample(third);
  uitest::settle();
  EXPECT_EQ(overlay->get_allocated_width(), wide);

  // The same rows painted in one go: a box whose new size is not painted yet.
  fresh->showSample(first);
  fresh->showSample(third);
  auto shown = uitest::render(*overlay, 0xFF000000);
  auto painted = uitest::render(*fresh, 0xFF000000);
  ASSERT_EQ(shown->get_width(), painted->get_width());
  ASSERT_EQ(shown->get_height(), painted->get_height());
  EXPECT_EQ(std::memcmp(shown->get_data(), painted->get_data(),
                        static_cast<std::size_t>(shown->get_stride() * shown->get_height())),
            0);

  // Over black: the ground is #212121 at 90 %, the text white, in the label's column and in
  // the value's, and nothing is drawn in the padding.
  const auto green = [&](int x, int y) {
    return static_cast<int>(shown->get_data()[y * shown->get_stride() + x * 4 + 1]);
  };
  const auto brightest = [&](int left, int right, int row) {
    int most = 0;
    for (int y = 10 + row * rowHeight; y < 10 + (row + 1) * rowHeight; ++y) {
      for (int x = left; x < right; ++x) most = std::max(most, green(x, y));
    }
    return most;
  };
  EXPECT_NEAR(green(3, 3), 0x21 * 0xE6 / 0xFF, 1);
  EXPECT_GT(brightest(10, 10 + 130, 2), 0xD0);         // "Video Send:"
  EXPECT_GT(brightest(10 + 138, wide - 10, 2), 0xD0);  // "1234.5Kbps"
  EXPECT_EQ(brightest(wide - 10, wide, 2), green(3, 3));
}

TEST_F(CallStatsTimer, ReadsEveryTwoSecondsAndAStartWhileRunningContinues) {
  uitest::TestWindow win(400, 500);
  auto* overlay = Gtk::make_managed<calls::CallStatsOverlay>();
  win.setContent(*overlay);
  EXPECT_EQ(callstest::shownUnder(*overlay, "Video Send:"), "—");

  const double t = calls::CallStatsDeriver::instance().videoSent().timestamp + 1e6;
  engine_.answers = {callReports(t, 0), callReports(t + 2e6, 1000000),
                     Value(ValueList{ValueMap{{"id", "c"}, {"type", "codec"}}})};
  calls::startCallStats();
  tick(1s);
  calls::startCallStats();  // already running: the period is not restarted
  EXPECT_EQ(engine_.reads, 0);
  tick(1s);
  EXPECT_EQ(engine_.reads, 1);
  tick();
  EXPECT_EQ(engine_.reads, 2);
  EXPECT_EQ(callstest::shownUnder(*overlay, "Video Send:"), "4000.0Kbps");
  EXPECT_EQ(callstest::shownUnder(*overlay, "P2P:"), "direct");

  // Reports without any remote candidate: no sample, the overlay keeps the last one and
  // the timer goes on.
  tick();
  EXPECT_EQ(engine_.reads, 3);
  EXPECT_EQ(callstest::shownUnder(*overlay, "Video Send:"), "4000.0Kbps");
  EXPECT_TRUE(calls::CallStatsCollector::instance().running());

  calls::stopCallStats();
  tick();
  EXPECT_EQ(engine_.reads, 3);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(CallStatsTimer, AFailedReadOrAConnectionGoneStopsTheTimer) {
  engine_.answers = {Value()};
  calls::startCallStats();
  tick();
  EXPECT_EQ(engine_.reads, 1);
  EXPECT_FALSE(calls::CallStatsCollector::instance().running());
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  // The manager dropped the call's connection: the next read stops the timer too.
  calls::startCallStats();
  connection_.reset();
  tick();
  EXPECT_FALSE(calls::CallStatsCollector::instance().running());
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  // No connection handed at all: empty snapshots, nothing published, the timer runs on.
  calls::CallStatsCollector::instance().setConnection(nullptr);
  calls::startCallStats();
  tick();
  tick();
  EXPECT_TRUE(calls::CallStatsCollector::instance().running());
  EXPECT_EQ(engine_.reads, 1);
}

}  // namespace
