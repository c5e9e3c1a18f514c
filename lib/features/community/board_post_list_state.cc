/*
 * Ties the mounted list page to the posts notifier. Scrolling and pulling reach posts_ through the
 * paging hooks, and each state posts_ publishes comes back through the listener as a new footer.
 * The page must be made through mount, which starts it and attaches it to the page key.
 */
#include "features/community/board_post_list_state.h"

#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/board_posts.h"

namespace community {

std::shared_ptr<BoardPostListPageState> BoardPostListPageState::mount(core::Container& container,
                                                                      Gtk::ScrolledWindow& scroller,
                                                                      ui::LazyList& list) {
  auto state = std::make_shared<BoardPostListPageState>(container, scroller, list);
  state->start();
  communityPageKey().attach(state);
  return state;
}

// The hooks capture this, so the state must not move. postsChanged_ is declared after paging_ and
// therefore goes first on destruction.
BoardPostListPageState::BoardPostListPageState(core::Container& container,
                                               Gtk::ScrolledWindow& scroller, ui::LazyList& list)
    : container_(container),
      posts_(container.get(boardPostListProvider)),
      paging_(scroller, list,
              LazyListPaging::Hooks{.loadMore = [this] { loadMore(); },
                                    .reload = [this] { posts_->loadBoardPosts(false); }}) {}

// The key compares pointers, so a newer page that has attached itself stays reachable.
BoardPostListPageState::~BoardPostListPageState() { communityPageKey().detach(this); }

void BoardPostListPageState::start() {
  postsChanged_ = posts_->listen([this](const BoardPostListState& s) {
    paging_.controller().setFooter(s.footer);
    // Rows may have come that still leave the view unfilled.
    if (!s.loading) paging_.checkEndSoon();
  });
  // The notifier outlives the page, so a page mounted again takes over the footer left there.
  paging_.controller().setFooter(posts_->state().footer);
  if (boardShown()) posts_->loadBoardPosts(false);
}

void BoardPostListPageState::loadMore() {
  // Before any board was opened the list has nothing to page.
  if (boardShown()) posts_->loadBoardPosts(true);
}

bool BoardPostListPageState::boardShown() const {
  return container_.get(currentBoardProvider)->state().id != 0;
}

void BoardPostListPageState::refreshBoardPage() {
  paging_.scrollToTop(kBoardPageScrollToTop);
  posts_->loadBoardPosts(false);
}

}  // namespace community
