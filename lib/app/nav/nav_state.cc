#include "app/nav/nav_state.h"

#include "app/neighbours/community_view.h"
#include "app/neighbours/friend_requests.h"
#include "core/state/container.h"

namespace app {

const core::Provider<core::StateHolder<SelectTab>> selectTabProvider =
    core::stateProvider("selectTabProvider", SelectTab::home);
const core::Provider<core::StateHolder<HomeCover>> homeCoverProvider =
    core::stateProvider("homeCoverProvider", HomeCover::none);
const core::Provider<core::StateHolder<CoverArgs>> homeCoverArgsProvider =
    core::stateProvider("homeCoverArgsProvider", CoverArgs::object());
const core::Provider<core::StateHolder<std::string>> currentChatIdProvider =
    core::stateProvider("currentChatIdProvider", std::string());
const core::Provider<core::StateHolder<bool>> grayModeProvider =
    core::stateProvider("grayModeProvider", false);

void selectHomeTab(core::Container& container, SelectTab tab) {
  container.get(friendRequestCountProvider)->startRefresh();
  container.get(homeCoverProvider)->set(HomeCover::none);
  container.get(homeCoverArgsProvider)->set(CoverArgs::object());
  container.get(selectTabProvider)->set(tab);
  container.get(communityViewProvider)->set(kCommunityBoardPage);
  container.get(currentChatIdProvider)->set(std::string());
}

}  // namespace app
