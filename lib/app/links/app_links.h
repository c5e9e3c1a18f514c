// Incoming application links, from the application-links plugin ("app_links" channel):
// "getInitialLink" -> the "liqiao://" link the program was started with, or null; the
// plugin calls "onLink" {uri} on the app side for a link handed over while running.
#pragma once

#include <functional>
#include <string>

#include "core/state/subscription.h"

namespace app {

inline constexpr const char* kAppLinksChannel = "app_links";

// The start link goes to the first listener only; later links go to every listener.
// The first call asks the plugin for the start link and starts listening for later ones.
core::Subscription watchIncomingLinks(std::function<void(const std::string& uri)> fn);

// Tests: forgets the listeners, the start link and the channel handler.
void resetIncomingLinks();

}  // namespace app
