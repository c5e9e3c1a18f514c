// Incoming application links: the link the program was started with and any the desktop
// hands over later.
#pragma once

#include <functional>
#include <string>

#include "core/state/subscription.h"

namespace app {

// The start link goes to the first listener only; later links go to every listener.
core::Subscription watchIncomingLinks(std::function<void(const std::string& uri)> fn);

}  // namespace app
