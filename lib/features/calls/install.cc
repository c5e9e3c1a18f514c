#include "features/calls/install.h"

#include "app/shell/shell_slots.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/peer_session_manager.h"

namespace calls {

void install() {
  app::shellSlots().initPeerSessionManager = initPeerSessionManager;
  statsConnectionSlot() = [](std::shared_ptr<core::rtc::PeerConnection> connection) {
    CallStatsCollector::instance().setConnection(std::move(connection));
  };
}

}  // namespace calls
