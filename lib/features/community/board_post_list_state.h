// The state of the board post list page while it is mounted: it pages the shown board's
// posts (boardPostListProvider) as its list scrolls, refreshes on a pull, and is what
// communityPageKey reaches, so that opening a board scrolls the list to the top and
// reloads it. The page that shows the rows makes it with its scrolled window and list
// and keeps it for as long as it is mounted.
#pragma once

#include <memory>

#include "core/state/subscription.h"
#include "features/community/community_page_key.h"
#include "features/community/lazy_list_paging.h"

namespace Gtk {
class ScrolledWindow;
}

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class BoardPostListNotifier;

inline constexpr std::chrono::milliseconds kBoardPageScrollToTop{100};

class BoardPostListPageState : public BoardPageState {
 public:
  // Attaches the end-of-list test, then reloads the posts when a board is current, and
  // sets communityPageKey to the new state.
  static std::shared_ptr<BoardPostListPageState> mount(core::Container& container,
                                                       Gtk::ScrolledWindow& scroller,
                                                       ui::LazyList& list);
  BoardPostListPageState(core::Container& container, Gtk::ScrolledWindow& scroller,
                         ui::LazyList& list);
  ~BoardPostListPageState() override;

  // Scrolls to the top in 100 ms and at once reloads page 1.
  void refreshBoardPage() override;
  LazyListPaging& paging() { return paging_; }

 private:
  void start();
  void loadMore();
  bool boardShown() const;

  core::Container& container_;
  std::shared_ptr<BoardPostListNotifier> posts_;
  LazyListPaging paging_;
  core::Subscription postsChanged_;
};

}  // namespace community
