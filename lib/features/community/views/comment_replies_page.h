// CommentRepliesPage: the replies of one top-level comment in a bottom sheet over the post
// page. The header holds the close mark and "回复：" with the comment's text on one line;
// the replies page by 10 on a virtual list ("—— 到底了 ——" after the last page, also
// alone); the bar at the bottom answers the comment or, with its target chip, one reply.
// A reply's menu offers "删除" to its sender and to board administrators; a click on the
// name of an answered user opens that user's card.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>

#include "app/menus/context_menu_region.h"
#include "features/community/comment_replies_state.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace community {

class LazyListPaging;
class ReplyRow;
class ReplyText;

inline constexpr char kRepliesEndText[] = "—— 到底了 ——";

class CommentRepliesPage : public Gtk::Box {
 public:
  // `close`: what the close mark does.
  CommentRepliesPage(core::Container& container, CommunityComment comment, std::int64_t postId,
                     std::function<void()> close);
  ~CommentRepliesPage() override;

  CommentRepliesState& state() { return *state_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  LazyListPaging& paging() { return *paging_; }
  Gtk::Label& title() { return title_; }
  Gtk::Button& closeMark() { return close_; }
  Gtk::Entry& input() { return input_; }
  Gtk::Button& sendButton() { return send_; }
  Gtk::Button& targetChip() { return chip_; }
  // The row now showing that reply, if any; whether the end line is shown.
  ReplyRow* replyRow(std::int64_t replyId) const;
  bool showingEnd() const { return endShown_; }
  // Rows of the list: the replies and the end line.
  int rowCount() const;
  void send();
  // Opens the card of the user that reply answers, at its text's top-left corner.
  void openAnsweredUser(std::int64_t replyId);

 private:
  class Rows;
  void onChange(const RepliesChangeEvent& change);
  void updateChip();

  core::Container& container_;
  std::shared_ptr<CommentRepliesState> state_;
  std::function<void()> closeSheet_;
  std::unique_ptr<Rows> rows_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button close_;
  Gtk::Label title_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button chip_;
  Gtk::Label chipLabel_;
  Gtk::Entry input_;
  Gtk::Button send_{"发送"};
  bool endShown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One reply: avatar, name, time, the text with its menu, "回复" and the like control.
class ReplyRow : public Gtk::Box {
 public:
  explicit ReplyRow(CommentRepliesPage& page);
  void bind(int index);

  std::int64_t replyId() const { return replyId_; }
  Gtk::Widget& text() const;
  Gtk::Button& replyLink() { return reply_; }
  Gtk::Button& likeButton() { return like_; }
  Gtk::Label& likeCount() { return likeCount_; }
  bool likedIcon() const { return likedIcon_; }
  // The entries the text's menu offers now.
  std::vector<std::string> menuTitles() const;
  void chooseMenuEntry(const std::string& title);
  void tapName();
  // The text's key again after rows before it went away.
  void renumber();

 private:
  CommentRepliesPage& page_;
  std::int64_t replyId_ = 0;
  bool likedIcon_ = false;
  // The row's widgets are built once and refilled by bind(): a recycled row keeps them.
  Gtk::Box inner_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label name_;
  Gtk::Label time_;
  app::ContextMenuRegion region_;
  Gtk::Box foot_{Gtk::ORIENTATION_HORIZONTAL};
  ReplyText* text_ = nullptr;
  Gtk::Button reply_{"回复"};
  Gtk::Button like_;
  Gtk::Box likeLine_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Image* likeOn_ = nullptr;
  Gtk::Image* likeOff_ = nullptr;
  Gtk::Label likeCount_;
};

// Opens the sheet over the window of `context`.
std::shared_ptr<ui::DialogRoute> openCommentRepliesSheet(core::Container& container,
                                                         Gtk::Widget& context,
                                                         const CommunityComment& comment,
                                                         std::int64_t postId);

}  // namespace community
