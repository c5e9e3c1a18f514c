/*
 * Runs a repeating timer whose ticks read the connection's reports and pass them on to be derived.
 * Two fields guard the reads, which suspend: inFlight_ keeps the timer from starting a second one,
 * and runs_ lets a read notice that stop() was called while it waited.
 */
#include "features/calls/call_stats_collector.h"

#include <exception>

#include "core/log/log.h"
#include "core/rtc/rtc.h"

namespace calls {

CallStatsCollector& CallStatsCollector::instance() {
  static CallStatsCollector collector;
  return collector;
}

void CallStatsCollector::setConnection(std::shared_ptr<core::rtc::PeerConnection> connection) {
  // Tells "none was ever set" from "it has expired", which look the same through the weak pointer:
  // collect() returns an empty snapshot for the first and throws for the second.
  hasConnection_ = connection != nullptr;
  connection_ = connection;
}

void CallStatsCollector::start() {
  if (running()) return;
  arm();
}

void CallStatsCollector::stop() {
  timer_.cancel();
  ++runs_;
}

void CallStatsCollector::arm() {
  timer_ = core::clock().schedule(kCallStatsInterval, [this] {
    // Rearms before the read, so that a tick failing at once finds the new timer to cancel.
    // Rearming afterwards would undo its stop().
    arm();
    // A read slower than the period is not doubled by the next tick.
    if (!inFlight_) tick().detach();
  });
}

core::Task<CallStatsSnapshot> CallStatsCollector::collect() {
  if (!hasConnection_) co_return CallStatsSnapshot{};
  // The strong pointer keeps the connection alive until the awaited read returns.
  auto connection = connection_.lock();
  if (!connection) throw std::runtime_error("the call's connection is gone");
  engine::ValueList reports = co_await connection->getStats();
  co_return parseCallStats(reports);
}

core::Task<void> CallStatsCollector::tick() {
  const std::uint64_t run = runs_;
  inFlight_ = true;
  try {
    CallStatsSnapshot snapshot = co_await collect();
    // Cleared before the run is compared: an outdated read must also free the flag, or a restarted
    // timer would skip its reads for good.
    inFlight_ = false;
    if (run != runs_) co_return;
    if (snapshot.remoteCandidates) deriveCallStats(snapshot);
  } catch (const std::exception& e) {
    inFlight_ = false;
    if (run != runs_) co_return;
    core::appLog(std::string("[calls] statistics stopped: ") + e.what());
    stop();
  }
}

void startCallStats() { CallStatsCollector::instance().start(); }
void stopCallStats() { CallStatsCollector::instance().stop(); }
core::Task<void> callStatsTick() { return CallStatsCollector::instance().tick(); }
core::Task<CallStatsSnapshot> collectCallStats() {
  return CallStatsCollector::instance().collect();
}

}  // namespace calls
