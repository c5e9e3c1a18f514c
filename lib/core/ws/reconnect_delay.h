// The back-off of the realtime link: 1 s for the first attempt after a drop, then
// 2^n seconds (n capped at 5) plus up to 30 % jitter, within 1 to 30 seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace core {

// `attempts`: attempts scheduled since the last successful connect, before this one.
// The jitter is base * 0.3 * (epochMillis mod 100) / 100, in whole milliseconds.
std::chrono::milliseconds reconnectDelayFor(int attempts, std::int64_t epochMillis);

}  // namespace core
