#include "features/calls/install.h"

#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_slot.h"

namespace calls {

void install() {
  statsConnectionSlot() = [](std::shared_ptr<core::rtc::PeerConnection> connection) {
    CallStatsCollector::instance().setConnection(std::move(connection));
  };
}

}  // namespace calls
