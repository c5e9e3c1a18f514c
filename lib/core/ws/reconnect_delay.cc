#include "core/ws/reconnect_delay.h"

#include <algorithm>

namespace core {

namespace {
constexpr std::int64_t kFirstDelayMs = 1000;
constexpr std::int64_t kBaseUnitMs = 1000;
constexpr int kMaxExponent = 5;
constexpr double kJitterShare = 0.3;
constexpr std::int64_t kJitterBuckets = 100;
constexpr std::int64_t kMinDelayMs = 1000;
constexpr std::int64_t kMaxDelayMs = 30000;
}  // namespace

std::chrono::milliseconds reconnectDelayFor(int attempts, std::int64_t epochMillis) {
  if (attempts == 0) return std::chrono::milliseconds(kFirstDelayMs);
  const int exponent = std::min(std::max(attempts, 0), kMaxExponent);
  const std::int64_t base = kBaseUnitMs << exponent;
  const std::int64_t bucket = ((epochMillis % kJitterBuckets) + kJitterBuckets) % kJitterBuckets;
  const auto jitter = static_cast<std::int64_t>(static_cast<double>(base) * kJitterShare *
                                                static_cast<double>(bucket) / kJitterBuckets);
  return std::chrono::milliseconds(std::clamp(base + jitter, kMinDelayMs, kMaxDelayMs));
}

}  // namespace core
