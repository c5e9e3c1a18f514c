// NetworkState: the kinds of network connection the machine has now, and their changes.
// A list that contains "none" means offline. The system's comes from GIO's network
// monitor; tests pass their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/subscription.h"

namespace core {

inline constexpr char kConnectionNone[] = "none";

using ConnectionKinds = std::vector<std::string>;

bool isOffline(const ConnectionKinds& kinds);

class NetworkState {
 public:
  virtual ~NetworkState() = default;
  virtual Task<ConnectionKinds> check() = 0;
  // fn(kinds) after every change, on the main loop.
  virtual Subscription watch(std::function<void(const ConnectionKinds&)> fn) = 0;
};

// GNetworkMonitor's view: ["other"] while a network is available, ["none"] otherwise.
std::shared_ptr<NetworkState> systemNetworkState();

}  // namespace core
