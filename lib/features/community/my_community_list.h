// The boards of one list kind of the community tab (2 popular, 4 all, 1 followed, 3 the
// user's own), 20 a page, through the community pager: each row's board sits in a holder
// that the board's dialogs write into. An answer after the list went away is dropped; a
// failure is logged and keeps the list. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/community_slots.h"
#include "features/community/list_pager.h"

namespace community {

inline constexpr int kBoardListPageSize = 20;
inline constexpr int kFollowedBoards = 1;
inline constexpr int kPopularBoards = 2;
inline constexpr int kOwnBoards = 3;
inline constexpr int kAllBoards = 4;

// "文章数" and the count: below 10,000 as is, else in units of 10,000 ("w") or of
// 1,000,000 ("M") with two decimals. A number or a numeric text; anything else counts 0.
std::string formatPostCount(const nlohmann::json& postNum);

// Whether the signed-in user may manage the board: they created it or administer it.
bool mayManageBoard(const nlohmann::json& board);

class MyCommunityList : public std::enable_shared_from_this<MyCommunityList> {
 public:
  explicit MyCommunityList(int kind);

  int kind() const { return kind_; }
  const std::vector<BoardHolder>& boards() const { return boards_; }
  bool hasMore() const { return pager_.hasMore(); }
  // True only after a first page without boards (and until a board is created).
  bool isEmpty() const { return isEmpty_; }
  const ListPager& pager() const { return pager_; }

  // false: page 1, replacing the list; true: the next page, unless none is left or a
  // request is out. Returns at once.
  void loadFollowingBoards(bool loadMore);
  // A board the form created: zero counts, owned by the user, first in the list.
  void insertCreated(nlohmann::json board);
  // The settings dialog's result for `board`: {"delete": 1} removes its row, else the
  // non-null name, avatar, visibleRange and publishAuthority are copied in.
  void applySettingsResult(const BoardHolder& board, const nlohmann::json& result);

  // After every change of the fields above.
  std::function<void()> onChange;

 private:
  static core::Task<void> load(std::weak_ptr<MyCommunityList> weak, int kind,
                               ListPager::Ticket ticket);
  void changed();

  int kind_;
  std::vector<BoardHolder> boards_;
  bool isEmpty_ = false;
  ListPager pager_{kBoardListPageSize};
};

}  // namespace community
