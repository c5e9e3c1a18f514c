// Opening a board: load its BoardInfo, then show the board page with it as the current
// board and refresh the post list. Every path that opens a board raises one counter
// first; only the latest started opening publishes, so the answer of an older one never
// replaces the board of a newer one, whichever arrives last.
//
// CommunityHomeController is the community tab's state: it opens boards chosen in the tab
// and reopens the shown board on every post event ("eventPostCreate", "eventPostEdit",
// "eventPostDelete" on the bus) while it exists.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/async/task.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace community {

// The board-open counter: raise() takes a ticket, isLatest() tells whether no opening
// started after it.
class BoardOpenCounter {
 public:
  std::uint64_t raise() { return ++count_; }
  bool isLatest(std::uint64_t ticket) const { return ticket == count_; }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

BoardOpenCounter& boardOpenCounter();

// Loads the board and, when no later opening began meanwhile: the pane shows the board
// page, the board becomes current and the mounted board page refreshes. A failed load
// fails the task before any of that.
core::Task<void> openBoard(core::Container& container, std::int64_t boardId);

class CommunityHomeController {
 public:
  explicit CommunityHomeController(core::Container& container);
  ~CommunityHomeController();
  CommunityHomeController(const CommunityHomeController&) = delete;
  CommunityHomeController& operator=(const CommunityHomeController&) = delete;

  // A board map whose id is the board id.
  core::Task<void> openBoard(nlohmann::json board);

 private:
  void watchPostEvents();

  core::Container& container_;
  core::Subscription postEvents_;
};

}  // namespace community
