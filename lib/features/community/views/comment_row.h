// One comment row of the post page: avatar (opens the user card), name, time, the delete
// and report menu for those with delete rights, the text, and the foot line with the
// replies link, the like and the coin entries. Recycled by the page's list: bind() shows
// the comment at an index of the page state.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "features/community/post_detail_state.h"

namespace core {
class Container;
}

namespace community {

class CommentRow : public Gtk::Box {
 public:
  CommentRow(core::Container& container, std::shared_ptr<PostDetailState> state,
             std::function<void()> focusComposer);
  void bind(int index);

  std::int64_t commentId() const { return commentId_; }
  Gtk::Button* menuButton() const { return menuButton_; }
  Gtk::Button& repliesLink() { return *replies_; }
  Gtk::Button& likeButton() { return *like_; }
  Gtk::Button& coinButton() { return *coin_; }
  Gtk::Label& likeCount() { return *likeCount_; }
  app::ContextMenuRegion& region() { return region_; }
  bool hasDivider() const { return divider_->get_visible(); }
  // The row menu's entries ("删除", "举报"); empty without delete rights.
  std::vector<std::string> menuTitles() const;
  void deleteComment();
  void reportComment();

 private:
  core::Container& container_;
  std::shared_ptr<PostDetailState> state_;
  std::function<void()> focusComposer_;
  std::int64_t commentId_ = 0;
  app::ContextMenuRegion region_;
  Gtk::Box inner_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box* divider_ = nullptr;
  Gtk::Button* menuButton_ = nullptr;
  Gtk::Button* replies_ = nullptr;
  Gtk::Button* like_ = nullptr;
  Gtk::Button* coin_ = nullptr;
  Gtk::Label* likeCount_ = nullptr;
};

}  // namespace community
