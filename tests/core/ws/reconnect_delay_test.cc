#include "core/ws/reconnect_delay.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

struct DelayCase {
  int attempts;
  std::int64_t epochMillis;
  milliseconds expected;
};

class ReconnectDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ReconnectDelayTest, GrowsWithJitterWithinBounds) {
  const auto& c = GetParam();
  EXPECT_EQ(core::reconnectDelayFor(c.attempts, c.epochMillis), c.expected)
      << "attempts " << c.attempts << ", epoch ms " << c.epochMillis;
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, ReconnectDelayTest,
    ::testing::Values(
        // The first attempt after a drop waits exactly one second, jitter or not.
        DelayCase{0, 1'700'000'000'099, milliseconds(1000)},
        DelayCase{1, 1'700'000'000'000, milliseconds(2000)},
        DelayCase{1, 1'700'000'000'099, milliseconds(2594)},
        // The tiers a failing link actually waits (the counter moves by two per failure).
        DelayCase{2, 0, milliseconds(4000)}, DelayCase{2, 99, milliseconds(5188)},
        DelayCase{4, 0, milliseconds(16000)}, DelayCase{4, 99, milliseconds(20752)},
        DelayCase{4, 250, milliseconds(18400)},  // only the epoch's last two digits count
        // From five on: 32 s plus jitter, clamped to 30 s.
        DelayCase{5, 0, milliseconds(30000)}, DelayCase{6, 42, milliseconds(30000)},
        DelayCase{99999, 99, milliseconds(30000)},
        // Below zero counts as zero, but only the exact zero skips the jitter.
        DelayCase{-3, 0, milliseconds(1000)}, DelayCase{-3, 50, milliseconds(1150)}));

}  // namespace
