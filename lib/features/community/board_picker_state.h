// The boards a post may be moved to, 20 a page through the community pager: the followed
// boards (typ 1) for an ordinary picker (mode 1 or less), all boards (typ 4) for a wide one
// (mode above 1). An ordinary picker leaves out the boards whose owner alone publishes and
// comments, unless the user owns them. Paging ends on a page of fewer than 20 boards as
// received, so boards left out never end it early. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace community {

class BoardPickerState : public std::enable_shared_from_this<BoardPickerState> {
 public:
  BoardPickerState(std::int64_t postId, std::int64_t mode);

  std::int64_t postId() const { return postId_; }
  int typ() const;
  bool keeps(const CommunityBoard& board) const;
  const std::vector<CommunityBoard>& boards() const { return boards_; }
  bool hasMore() const { return pager_.hasMore(); }
  const ListPager& pager() const { return pager_; }

  void loadMoveTargetBoards(bool loadMore);
  // Sends the move to `boardId`. On code 1 `moved` runs (the picker closes) and "移动成功"
  // shows; another code shows its msg; a failure is logged. The toasts show even when the
  // picker has gone meanwhile.
  void movePost(std::int64_t boardId);

  std::function<void()> onChange;
  std::function<void()> moved;

 private:
  static core::Task<void> load(std::weak_ptr<BoardPickerState> weak, int typ,
                               ListPager::Ticket ticket);
  static core::Task<void> move(std::weak_ptr<BoardPickerState> weak, std::int64_t boardId,
                               std::int64_t postId);

  std::int64_t postId_;
  std::int64_t mode_;
  std::vector<CommunityBoard> boards_;
  ListPager pager_;
};

}  // namespace community
