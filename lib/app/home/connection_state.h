// The realtime link's state texts as the rail's connection dot hears them. The realtime
// wiring installs the source (the link's state stream); without one the dot keeps the
// initial empty text, which shows it.
#pragma once

#include <functional>
#include <string>

#include "core/state/subscription.h"

namespace app {

using ConnectionStateListener = std::function<void(const std::string&)>;
using ConnectionStateSource = std::function<core::Subscription(ConnectionStateListener)>;

void setConnectionStateSource(ConnectionStateSource source);
core::Subscription listenConnectionState(ConnectionStateListener listener);

}  // namespace app
