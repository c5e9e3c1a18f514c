// The room session's readers of the server's answers: trickled candidates and join times as
// the server writes them, in range or not.
#include "plugins/livekit/signal_read.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/proto/livekit/livekit_models.pb.h"
#include "core/proto/livekit/livekit_rtc.pb.h"

namespace {

constexpr std::int64_t kNow = 1700000000123;

TEST(LiveKitSignalRead, TrickledCandidatesKeepOnlyAnIndexThatIsAnInt) {
  struct Case {
    const char* init;
    bool read;
    int index;  // -1: none
  };
  const Case cases[] = {
      {R"({"candidate":"c","sdpMid":"0","sdpMLineIndex":1})", true, 1},
      {R"({"candidate":"c","sdpMLineIndex":4294967296})", true, -1},
      {R"({"candidate":"c","sdpMLineIndex":-1})", true, -1},
      {R"({"candidate":"c","sdpMLineIndex":1.5})", true, -1},
      {R"({"candidate":7})", false, -1},
      {R"(["c"])", false, -1},
      {"not json", false, -1},
  };
  for (const Case& c : cases) {
    const engine::ValueMap candidate = plugins::livekit::trickleCandidate(c.init);
    EXPECT_EQ(!candidate.empty(), c.read) << c.init;
    auto index = candidate.find("sdpMLineIndex");
    EXPECT_EQ(index == candidate.end() ? -1 : index->second.asInt(-2), c.index) << c.init;
  }
}

// Seconds of a far future used to be multiplied past int64: undefined.
TEST(LiveKitSignalRead, JoinTimesPreferMillisecondsAndHoldSecondsInRange) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  ::livekit::ParticipantInfo info;
  EXPECT_EQ(plugins::livekit::joinedAtMs(info, kNow), kNow);
  info.set_joined_at(1700000000);
  EXPECT_EQ(plugins::livekit::joinedAtMs(info, kNow), 1700000000000);
  info.set_joined_at(kMax);
  EXPECT_EQ(plugins::livekit::joinedAtMs(info, kNow), kMax / 1000 * 1000);
  info.set_joined_at(kMin);
  EXPECT_EQ(plugins::livekit::joinedAtMs(info, kNow), kMin / 1000 * 1000);
  info.set_joined_at_ms(5);
  EXPECT_EQ(plugins::livekit::joinedAtMs(info, kNow), 5);
}

}  // namespace
