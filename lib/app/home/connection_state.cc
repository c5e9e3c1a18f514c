#include "app/home/connection_state.h"

namespace app {

namespace {
ConnectionStateSource& source() {
  static ConnectionStateSource s;
  return s;
}
}  // namespace

void setConnectionStateSource(ConnectionStateSource s) { source() = std::move(s); }

core::Subscription listenConnectionState(ConnectionStateListener listener) {
  if (!source()) return {};
  return source()(std::move(listener));
}

}  // namespace app
