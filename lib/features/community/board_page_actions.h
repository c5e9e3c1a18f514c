// The board page's actions and what its header shows: the flags derived from the current
// board, following and unfollowing it, starting a post in it. Owned by the community tab,
// so that a follow still on its way and the management team's expansion outlive the
// header, which is built again whenever the current board changes. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "core/async/task.h"
#include "features/community/board_info.h"

namespace core {
class Container;
}

namespace community {

struct BoardHeaderFlags {
  bool isCreator = false;
  bool mayPublish = false;
  // Only the owner publishes, and the viewer is not the owner: the note shows.
  bool restricted = false;
  bool hasTeam = false;
};
BoardHeaderFlags boardHeaderFlags(const BoardInfo& board);

class BoardPageActions : public std::enable_shared_from_this<BoardPageActions> {
 public:
  // openBoard: how the tab opens a board (its controller); not awaited here.
  BoardPageActions(core::Container& container, std::function<void(std::int64_t)> openBoard);

  // Follows or unfollows the current board. A tap while that board's request is out does
  // nothing; the answer changes the current board only while it is still that board.
  void toggleBoardFollow();
  bool followInFlight(std::int64_t boardId) const { return following_.count(boardId) > 0; }
  // Reloads the board and lays the post editor over the home frame for it.
  void openPostComposerForBoard();

  bool teamExpanded() const { return teamExpanded_; }
  void setTeamExpanded(bool expanded) { teamExpanded_ = expanded; }

  // A follow request started or ended (the header dims its button meanwhile).
  std::function<void()> onFollowChange;

 private:
  static core::Task<void> follow(std::weak_ptr<BoardPageActions> weak, core::Container& container,
                                 std::int64_t boardId, bool unfollow);

  core::Container& container_;
  std::function<void(std::int64_t)> openBoard_;
  std::set<std::int64_t> following_;
  bool teamExpanded_ = false;
};

}  // namespace community
