// GroupPostsPage: the chat page's end drawer, the community posts published from the open
// group, one card per post built only while on screen. Pages load at the end of the list,
// a pull reloads page 1, and a card opens its post over the home frame (the drawer stays).
// Built each time the drawer opens, for the chat open then. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>

#include "features/community/views/appended_rows.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class GroupPostsList;
class LazyListPaging;

inline constexpr int kGroupPostsDrawerWidth = 400;

class GroupPostsPage : public Gtk::Box {
 public:
  GroupPostsPage(core::Container& container, std::string groupId);
  ~GroupPostsPage() override;

  GroupPostsList& posts() { return *posts_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  LazyListPaging& paging() { return *paging_; }
  // The strip under the rows: the empty text, the end mark, or "" for none.
  std::string endText() const;

  // What the card of post `index` shows while it is on screen.
  struct ShownPost {
    std::string nickname;
    bool vip = false;
    std::string time;
    std::string title;
    std::string preview;
    bool liked = false;
    std::string likes;
    std::string comments;
  };
  std::optional<ShownPost> shownPost(std::size_t index) const;
  // Opens post `index`, as a tap on its card does.
  void openGroupPost(std::size_t index);

 private:
  class Rows;
  void onPosts();

  core::Container& container_;
  std::shared_ptr<GroupPostsList> posts_;
  std::unique_ptr<Rows> rows_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  AppendedRows shown_;
};

}  // namespace community
