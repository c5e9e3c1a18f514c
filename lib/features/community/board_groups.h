// The chat groups that joined one board, 10 a page through the community pager, and the
// application to join one of them. Each page is asked for once at a time and appended in
// page order; a refused page shows its msg, a failed one is logged, and both are asked
// again at the next end. An answer after the list went away is dropped. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"

namespace core {
class Container;
}

namespace community {

inline constexpr int kBoardGroupsPageSize = 10;
// isApply after a successful application: joined at once, or waiting for review.
inline constexpr int kBoardGroupJoined = 2;
inline constexpr int kBoardGroupApplied = 1;

// A text field of a group record; an integer is given in decimal, anything else as "".
std::string boardGroupText(const nlohmann::json& group, const char* key);

class BoardGroupsList : public std::enable_shared_from_this<BoardGroupsList> {
 public:
  BoardGroupsList(core::Container& container, std::int64_t boardId);

  std::int64_t boardId() const { return boardId_; }
  const std::vector<nlohmann::json>& groups() const { return groups_; }
  const ListPager& pager() const { return pager_; }
  // How many times a first page replaced the rows.
  unsigned replacements() const { return replacements_; }

  // false: page 1, replacing the rows once it answers; true: the next page, unless none is
  // left or a request is out. Returns at once.
  void loadBoardGroups(bool loadMore);
  // Applies to join the group of row `index`: a group that admits at once opens its chat,
  // another shows "请求已发送"; a refusal shows its msg. Completes when that is done.
  core::Task<void> applyToBoardGroup(std::size_t index);

  // After every change of the fields above.
  std::function<void()> onChange;

 private:
  static core::Task<void> load(std::weak_ptr<BoardGroupsList> weak, std::int64_t boardId,
                               ListPager::Ticket ticket);
  void changed();

  core::Container& container_;
  std::int64_t boardId_;
  std::vector<nlohmann::json> groups_;
  unsigned replacements_ = 0;
  ListPager pager_{kBoardGroupsPageSize};
};

}  // namespace community
