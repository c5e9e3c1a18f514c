// BoardPostList: the posts of the current board under its header, one card per post, built
// only while on screen; pages load at the end of the list, a pull reloads page 1, and its
// page state is what communityPageKey reaches while it is mounted. A card opens the post;
// its source group's name shows the group's card. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class BoardPostListPageState;
class BoardPostListNotifier;
// Lays the post page over the home frame for `postId`.
void openBoardPost(core::Container& container, std::int64_t postId);

class BoardPostList : public Gtk::Box {
 public:
  explicit BoardPostList(core::Container& container);
  ~BoardPostList() override;

  Gtk::ScrolledWindow& scroller() { return scroller_; }
  ui::LazyList& list() { return *list_; }
  BoardPostListPageState& pageState() { return *pageState_; }
  // The end strip's text now shown: "—— 到底了 ——", "暂无文章" or "" for none.
  std::string endText() const;

 private:
  class Rows;
  void onPosts();

  core::Container& container_;
  std::shared_ptr<BoardPostListNotifier> posts_;
  std::unique_ptr<Rows> rows_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::shared_ptr<BoardPostListPageState> pageState_;
  core::Subscription postsChanged_;
  std::size_t shownPosts_ = 0;
  bool shownTail_ = false;
};

}  // namespace community
