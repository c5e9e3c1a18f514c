// The program's own links: "liqiao://<action>?<query>".
#include <chrono>

#include "app/links/add_card.h"
#include "app/links/link_opener.h"
#include "app/links/link_parse.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/async/sleep.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// Long enough for the post page to be taken down before it is built for the new id.
constexpr auto kPostRebuildDelay = 100ms;

core::Task<void> openPost(core::Container& container, std::int64_t postId) {
  auto cover = container.get(homeCoverProvider);
  if (cover->get() == HomeCover::post) {
    cover->set(HomeCover::none);
    co_await core::sleepFor(kPostRebuildDelay);
  }
  container.get(homeCoverArgsProvider)->set(CoverArgs{{"postId", postId}});
  cover->set(HomeCover::post);
}

core::Task<void> openBoard(core::Container& container, std::int64_t boardId) {
  // Clears the cover, the history mark and the community pane, as a tap on the rail does.
  selectHomeTab(container, SelectTab::alley);
  const ShellSlots& slots = shellSlots();
  if (slots.loadBoardInfo) co_await slots.loadBoardInfo(boardId);
  container.get(communityViewProvider)->set(kCommunityBoardPage);
  if (slots.setCurrentBoard) slots.setCurrentBoard();
  if (slots.refreshBoardPage) slots.refreshBoardPage();
}

}  // namespace

core::Task<void> handleAppSchemeLink(core::Container& container, std::string link) {
  core::appLog("liqiaoJump: " + link);
  const AppSchemeLink target = parseAppSchemeLink(link);
  switch (target.kind) {
    case AppSchemeLink::Kind::post:
      co_await openPost(container, target.id);
      break;
    case AppSchemeLink::Kind::board:
      co_await openBoard(container, target.id);
      break;
    case AppSchemeLink::Kind::ad:
      showToast("仅支持手机端打开");
      break;
    case AppSchemeLink::Kind::chatAdd:
      showAddCard(target.chatType, std::to_string(target.id));
      break;
    case AppSchemeLink::Kind::none:
      break;
  }
}

}  // namespace app
