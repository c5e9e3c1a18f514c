// What the community tab's right pane shows; 1 is the board page.
#pragma once

#include "core/state/provider.h"

namespace app {

inline constexpr int kCommunityBoardPage = 1;

inline const core::Provider<core::StateHolder<int>> communityViewProvider =
    core::stateProvider("communityViewProvider", kCommunityBoardPage);

}  // namespace app
