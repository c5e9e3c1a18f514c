/*
 * Opens boards for the whole community pane, with one shared counter deciding which opening may
 * publish. openBoard takes a ticket, waits for the board's notifier to load, and only then
 * switches the view, sets the current board and refreshes the page. The controller feeds it from
 * two sides, boards chosen in the tab and post events on the bus.
 */
#include "features/community/board_open.h"

#include <memory>
#include <string>
#include <utility>

#include "app/neighbours/community_view.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/community_page_key.h"
#include "features/community/records.h"

namespace community {

BoardOpenCounter& boardOpenCounter() {
  static BoardOpenCounter counter;
  return counter;
}

core::Task<void> openBoard(core::Container& container, std::int64_t boardId) {
  // Taken before the wait: if this opening holds 5 and another raises the counter to 6 meanwhile,
  // 5 is no longer the latest and the late answer publishes nothing.
  const std::uint64_t ticket = boardOpenCounter().raise();
  std::shared_ptr<BoardInfoNotifier> board = container.get(boardInfoProvider, boardId);
  co_await board->loadBoardInfo();
  if (!boardOpenCounter().isLatest(ticket)) co_return;
  container.get(app::communityViewProvider)->set(app::kCommunityBoardPage);
  container.get(currentBoardProvider)->setCurrentBoard(board->state());
  refreshBoardPage();
}

CommunityHomeController::CommunityHomeController(core::Container& container)
    : container_(container) {
  watchPostEvents();
}

CommunityHomeController::~CommunityHomeController() = default;

core::Task<void> CommunityHomeController::openBoard(nlohmann::json board) {
  // The id is read out before the task is created, so the task does not depend on the board map.
  return community::openBoard(container_, CommunityBoard(std::move(board)).id());
}

void CommunityHomeController::watchPostEvents() {
  // The subscription ends with the controller: an event after the tab closed does nothing.
  postEvents_ = core::eventBus().on<std::string>([this](const std::string& text) {
    if (text != core::kEventPostCreate && text != core::kEventPostEdit &&
        text != core::kEventPostDelete)
      return;
    const std::int64_t shown = container_.get(currentBoardProvider)->state().id;
    community::openBoard(container_, shown).detach();
  });
}

}  // namespace community
