// PostDetailPage: the cover `post` over the home frame. Two columns, 28 : 10: the main
// column is one virtual list (the post card with its action bar, one row per comment, a
// 50-pixel tail) with the comment composer over its bottom when commenting is allowed;
// the side column shows the board, the source group, the author and the recommended
// groups. A post that cannot be loaded shows only "文章不存在". Comments page by 10 as the
// list reaches its end.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "features/community/post_detail_state.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class CommentRow;
class LazyListPaging;
class PostCard;

class PostDetailPage : public Gtk::Box {
 public:
  explicit PostDetailPage(core::Container& container);
  ~PostDetailPage() override;

  PostDetailState& state() { return *state_; }
  const std::shared_ptr<PostDetailState>& sharedState() const { return state_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The post card while its row is on screen.
  PostCard* postCard() const { return postCard_; }
  // The comment row now showing that comment, if any.
  CommentRow* commentRow(std::int64_t commentId) const;
  Gtk::Entry& composerInput() { return input_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Widget& composer() { return composer_; }
  bool showingNotFound() const;
  Gtk::Box& sideColumn() { return side_; }
  void send();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  class Rows;
  void onChange(const DetailChangeEvent& change);
  void rebuildSide();
  void showNotFound();
  void updateComposer();

  core::Container& container_;
  std::shared_ptr<PostDetailState> state_;
  std::unique_ptr<Rows> rows_;
  Gtk::Overlay main_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  Gtk::Box composer_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Entry input_;
  Gtk::Button send_{"发送"};
  Gtk::ScrolledWindow sideScroller_;
  Gtk::Box side_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box* notFound_ = nullptr;
  PostCard* postCard_ = nullptr;
  // The post the list's rows were laid out for (0: only the tail).
  std::int64_t shownPostId_ = 0;
  bool resizeQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace community
