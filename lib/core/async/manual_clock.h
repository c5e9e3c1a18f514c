// ManualClock: a clock for tests that moves only when the test says so.
//
//   core::ScopedManualClock clock;     // installed as core::clock() until destroyed
//   startHeartbeat();
//   clock.advance(30s);                // fires every timer due by then, in time order
//
// advance() fires due timers one by one in order of due time (equal times in the order
// they were scheduled), setting now() to each timer's time before calling it; timers
// that callbacks schedule during advance() fire in the same call when due in range.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "core/async/clock.h"

namespace core {

class ManualClock : public Clock {
 public:
  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  time_point now() const override { return now_; }
  TimerHandle schedule(duration delay, std::function<void()> fn) override;

  void advance(duration d);
  // Number of timers scheduled and not yet fired or cancelled.
  std::size_t pendingTimers() const;

 private:
  struct Entry;
  time_point now_{std::chrono::hours(1)};
  std::multimap<time_point, std::shared_ptr<Entry>> queue_;
};

// A ManualClock that is the current clock for its lifetime.
class ScopedManualClock : public ManualClock {
 public:
  ScopedManualClock() : previous_(setClock(this)) {}
  ~ScopedManualClock() override { setClock(previous_); }

 private:
  Clock* previous_;
};

}  // namespace core
