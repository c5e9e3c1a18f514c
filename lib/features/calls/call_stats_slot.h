// Where the peer session manager hands every media connection it creates, so the call
// statistics read the newest one. Empty until the statistics collector fills it.
#pragma once

#include <functional>
#include <memory>

namespace core::rtc {
class PeerConnection;
}

namespace calls {

using StatsConnectionSlot = std::function<void(std::shared_ptr<core::rtc::PeerConnection>)>;
StatsConnectionSlot& statsConnectionSlot();

}  // namespace calls
