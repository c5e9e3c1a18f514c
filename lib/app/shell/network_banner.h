// The banner at the top of the window while the machine has no network connection.
#pragma once

#include "core/ws/network_state.h"

namespace app {

inline constexpr char kNetworkBannerKey[] = "connectGroupKey";
inline constexpr char kNetworkBannerText[] = "网络未连接，请检查网络！";

// Offline ("none" among the kinds): a fresh banner; otherwise the banner is removed.
void updateNetworkBanner(const core::ConnectionKinds& results);

}  // namespace app
