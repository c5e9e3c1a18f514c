// The call statistics' timer and connection, one per process.
//
//   startCallStats();     // the in-call page's "信息": a read every 2 s
//   stopCallStats();
//
// The peer session manager hands each media connection through statsConnectionSlot()
// (filled by calls::install()); the collector keeps the newest one, weakly, so a call that
// ended is not kept alive. A tick reads all reports of that connection (the engine gathers
// them off the UI loop) and derives a sample when they hold remote candidates. A read that
// fails, on a connection closed or gone, stops the timer; the overlay keeps its last sample.
// Main loop only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "features/calls/call_stats.h"

namespace core::rtc {
class PeerConnection;
}

namespace calls {

inline constexpr auto kCallStatsInterval = std::chrono::seconds(2);

class CallStatsCollector {
 public:
  static CallStatsCollector& instance();

  void setConnection(std::shared_ptr<core::rtc::PeerConnection> connection);
  // Starts the periodic timer unless it runs already.
  void start();
  // Cancels the timer and forgets it; a read still under way publishes nothing.
  void stop();
  bool running() const { return timer_.pending(); }

  // One read; no connection set gives an empty snapshot. Throws when the read fails.
  core::Task<CallStatsSnapshot> collect();
  // One tick: read, derive when remote candidates are known, stop on failure.
  core::Task<void> tick();

 private:
  CallStatsCollector() = default;
  void arm();

  std::weak_ptr<core::rtc::PeerConnection> connection_;
  bool hasConnection_ = false;
  core::TimerHandle timer_;
  std::uint64_t runs_ = 0;  // raised by every stop: a read of an older run is dropped
  bool inFlight_ = false;
};

void startCallStats();
void stopCallStats();
core::Task<void> callStatsTick();
core::Task<CallStatsSnapshot> collectCallStats();

}  // namespace calls
