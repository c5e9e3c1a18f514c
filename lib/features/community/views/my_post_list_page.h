// MyPostListPage: the pane of the user's own posts and drafts (kind "mine") or collected
// posts ("collect"), one row per post built only while on screen, the end strip "还没有文章"
// or "—— 到底了 ——" under them. Page 1 loads when the page is made and on a pull, the next
// page at the very end of the list. A row opens the post, or the editor for a draft; the
// source group's name shows the group's card; the comment count opens the post.
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <memory>
#include <string>

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class LazyListPaging;
class MyPostList;
struct MyPostRow;

// What a row opens: the editor for a draft ({baId 0, needCoin 0, groupId "", draftId}),
// else the post page ({postId}).
void openMyPostItem(core::Container& container, const MyPostRow& row);

class MyPostListPage : public Gtk::Box {
 public:
  MyPostListPage(core::Container& container, std::string kind);
  ~MyPostListPage() override;

  MyPostList& posts() { return *posts_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  ui::LazyList& list() { return *list_; }
  LazyListPaging& paging() { return *paging_; }
  // The end strip's text now shown, "" for none.
  std::string endText() const;

 private:
  class Rows;
  void onPosts(bool replaced);

  core::Container& container_;
  std::unique_ptr<MyPostList> posts_;
  std::unique_ptr<Rows> rows_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  std::size_t shownRows_ = 0;
  bool shownTail_ = false;
};

}  // namespace community
