/*
 * Shows a board's posts as recycled cards in a lazy list and keeps that list in step with the post
 * notifier. The row model holds no posts of its own: it reads the notifier's state each time the
 * list asks for a count, a kind or a row's content. A state change reaches onPosts(), which
 * compares it with the counts last reported and announces only the difference. One extra row after
 * the posts carries the end or empty text. A click on a card sets the home providers that bring up
 * the post page.
 */
#include "features/community/views/board_post_list_view.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/nav/nav_state.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "features/community/board_post_list_state.h"
#include "features/community/board_posts.h"
#include "features/community/views/community_home_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kPostRowKind = 0;
constexpr int kPostTailKind = 1;
constexpr int kPostAvatarSize = 26;
constexpr int kPostVipBase = 10;  // 21 by 12
constexpr int kPostTitleLines = 2;
constexpr int kPostPreviewLines = 4;
constexpr int kPostEstimatedRow = 120;
// Rows are bound as they come on screen, none beyond: a page arriving while the list sits at
// its end then binds nothing in its frame, which already parses the page.
constexpr double kPostListMargin = 0.0;
constexpr int kPostCardMargin = 8;
constexpr char kPostListEnd[] = "—— 到底了 ——";
constexpr char kPostListEmpty[] = "暂无文章";

// With lines above 0 the label wraps and is cut with an ellipsis after that many lines; with 0 it
// stays on a single line.
Gtk::Label* postRowLabel(const char* cssClass, int lines) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  if (lines > 0) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // GTK applies a line limit only to a label that both wraps and ellipsizes, so these settings
    // belong together.
    label->set_lines(lines);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the natural width tiny, so a long text cannot widen the card; the label still fills
    // the column and wraps to that width.
    label->set_max_width_chars(1);
  }
  return label;
}

// One post's card; recycled between posts.
class BoardPostRow : public ui::TapArea {
 public:
  // Builds the widgets once without a post; bind() fills them for each post the card is given.
  explicit BoardPostRow(core::Container& container) : container_(container) {
    get_style_context()->add_class("board-post-row");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // The box draws the card; the tap area around it only takes the clicks.
    column->get_style_context()->add_class("board-post-card");
    set_margin_start(kPostCardMargin);
    set_margin_end(kPostCardMargin);
    set_margin_top(kPostCardMargin);
    auto* author = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    avatar_ = ui::buildAvatar("", kPostAvatarSize);
    avatar_->set_margin_end(4);
    author->pack_start(*avatar_, Gtk::PACK_SHRINK);
    vip_ = ui::buildVipBadge(true, {}, kPostVipBase);
    vip_->set_margin_end(2);
    vip_->set_valign(Gtk::ALIGN_CENTER);
    author->pack_start(*vip_, Gtk::PACK_SHRINK);
    nickname_ = postRowLabel("board-post-nickname", 0);
    nickname_->set_ellipsize(Pango::ELLIPSIZE_END);
    author->pack_start(*nickname_, Gtk::PACK_SHRINK);
    sticky_ = Gtk::make_managed<Gtk::Label>("置顶");
    sticky_->get_style_context()->add_class("board-post-sticky");
    sticky_->set_margin_start(4);
    sticky_->set_valign(Gtk::ALIGN_CENTER);
    author->pack_start(*sticky_, Gtk::PACK_SHRINK);
    counts_ = Gtk::make_managed<Gtk::Label>();
    counts_->get_style_context()->add_class("board-post-counts");
    counts_->set_valign(Gtk::ALIGN_CENTER);
    author->pack_end(*counts_, Gtk::PACK_SHRINK);
    author->set_margin_bottom(4);
    column->pack_start(*author, Gtk::PACK_SHRINK);
    title_ = postRowLabel("board-post-title", kPostTitleLines);
    column->pack_start(*title_, Gtk::PACK_SHRINK);
    preview_ = postRowLabel("board-post-preview", kPostPreviewLines);
    preview_->set_margin_top(6);
    column->pack_start(*preview_, Gtk::PACK_SHRINK);
    groupLine_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    groupLine_->set_margin_top(5);
    groupLine_->pack_start(*postRowLabel("board-post-from", 0), Gtk::PACK_SHRINK);
    // The prefix label is the box's first child and its text does not change, so no member keeps
    // it.
    static_cast<Gtk::Label*>(groupLine_->get_children().front())->set_text("来自群聊：");
    auto* groupButton = Gtk::make_managed<Gtk::Button>();
    groupButton->set_relief(Gtk::RELIEF_NONE);
    groupButton->get_style_context()->add_class("board-post-group");
    // The group is looked up at click time, so a recycled card opens the group of the post it
    // shows now.
    groupButton->signal_clicked().connect([this] { showPostSourceGroup(); });
    // The button keeps one label: Gtk::Button::set_label builds its child anew each time,
    // which cost more than the rest of a bind.
    groupName_ = Gtk::make_managed<Gtk::Label>();
    groupButton->add(*groupName_);
    groupLine_->pack_start(*groupButton, Gtk::PACK_SHRINK);
    column->pack_start(*groupLine_, Gtk::PACK_SHRINK);
    add(*column);
    // Must run before the no-show-all flags below: it makes the children of the group line
    // visible, after which bind() only has to toggle the line itself.
    show_all();
    // What bind() shows or hides stays so when a parent shows all.
    for (Gtk::Widget* w : {vip_, static_cast<Gtk::Widget*>(sticky_),
                           static_cast<Gtk::Widget*>(preview_), static_cast<Gtk::Widget*>(groupLine_)})
      w->set_no_show_all(true);
    setOnTap([this] { openBoardPost(container_, postId_); });
  }

  // Sets every part that depends on the post, hidden ones too, since the card may still carry the
  // previous post's values.
  void bind(const BoardPostSummary& post) {
    postId_ = post.id();
    ui::updateAvatar(*avatar_, post.senderAvatar(), kPostAvatarSize);
    vip_->set_visible(post.isVip());
    nickname_->set_text(post.senderNickname());
    sticky_->set_visible(post.isSticky());
    // Comments come first, then likes: 3 comments and 12 likes read "3/12".
    counts_->set_text(std::to_string(post.commentNum()) + "/" + std::to_string(post.likeNum()));
    title_->set_text(post.title());
    preview_->set_text(post.preview());
    preview_->set_visible(post.contentType() != kRichTextPost);
    groupId_ = post.groupId();
    // The record id decides whether the line shows, not the group's id or name; 0 means no source
    // group.
    groupLine_->set_visible(post.groupRecordId() != 0);
    groupName_->set_text(post.groupName());
    setAccessibleName(post.title());
  }

  Gtk::Label& preview() { return *preview_; }
  Gtk::Widget& groupLine() { return *groupLine_; }

 private:
  // Does nothing while no handler is registered in the slot. The window passed is null when the
  // card's toplevel is not a Gtk::Window.
  void showPostSourceGroup() {
    auto& slot = app::shellSlots().addFriendInfoPage;
    if (!slot) return;
    slot(proto::CT_GROUP, groupId_, dynamic_cast<Gtk::Window*>(get_toplevel()));
  }

  core::Container& container_;
  std::int64_t postId_ = 0;
  std::string groupId_;
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Widget* vip_ = nullptr;
  Gtk::Label* nickname_ = nullptr;
  Gtk::Label* sticky_ = nullptr;
  Gtk::Label* counts_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* preview_ = nullptr;
  Gtk::Box* groupLine_ = nullptr;
  Gtk::Label* groupName_ = nullptr;
};

}  // namespace

void openBoardPost(core::Container& container, std::int64_t postId) {
  // The arguments go in before the cover is switched, so whatever reacts to the cover already
  // finds the post id.
  container.get(app::homeCoverArgsProvider)->set(nlohmann::json{{"postId", postId}});
  container.get(app::homeCoverProvider)->set(app::HomeCover::post);
}

// Adapts the notifier's state to the list. Posts take rows 0 to posts() - 1 and the tail, if any,
// the row after them.
class BoardPostList::Rows : public ui::LazyListModel {
 public:
  explicit Rows(BoardPostList& owner) : owner_(owner) {}
  std::size_t posts() const { return owner_.posts_->state().posts.size(); }
  bool hasTail() const { return !owner_.endText().empty(); }
  // 20 posts with an end text make 21 rows; an empty board makes 1, the "暂无文章" row.
  int rowCount() const override { return static_cast<int>(posts()) + (hasTail() ? 1 : 0); }
  int rowKind(int index) const override {
    return static_cast<std::size_t>(index) < posts() ? kPostRowKind : kPostTailKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kPostRowKind) return Gtk::make_managed<BoardPostRow>(owner_.container_);
    auto* tail = Gtk::make_managed<Gtk::Label>();
    tail->get_style_context()->add_class("board-post-end");
    tail->show();
    return tail;
  }
  // The casts rely on the list handing back a widget that createRow() made for the same kind.
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kPostRowKind) {
      static_cast<BoardPostRow&>(row).bind(
          owner_.posts_->state().posts[static_cast<std::size_t>(index)]);
    } else {
      static_cast<Gtk::Label&>(row).set_text(owner_.endText());
    }
  }
  // Post ids are decimal numbers, so no post can share the key "tail".
  std::string rowKey(int index) const override {
    if (rowKind(index) != kPostRowKind) return "tail";
    return std::to_string(owner_.posts_->state().posts[static_cast<std::size_t>(index)].id());
  }

 private:
  BoardPostList& owner_;
};

BoardPostList::BoardPostList(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      posts_(container.get(boardPostListProvider)) {
  ensureCommunityTabCss();
  get_style_context()->add_class("board-posts");
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kPostEstimatedRow,
                                    .margin = kPostListMargin});
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The starting point for the first comparison in onPosts(): what the list could see when it was
  // built.
  shownPosts_ = posts_->state().posts.size();
  shownTail_ = rows_->hasTail();
  postsChanged_ = posts_->listen([this](const BoardPostListState&) { onPosts(); });
  pageState_ = BoardPostListPageState::mount(container_, scroller_, *list_);
}

// Members go in reverse order of declaration, so the subscription and the scroller holding the
// list are destroyed before the row model they use.
BoardPostList::~BoardPostList() = default;

// The empty text wins over the end text. While more pages remain, or before anything has loaded,
// the result is empty and there is no tail row.
std::string BoardPostList::endText() const {
  const BoardPostListState& s = posts_->state();
  if (s.isEmpty) return kPostListEmpty;
  if (!s.hasMore && !s.posts.empty()) return kPostListEnd;
  return {};
}

// The model already returns the new state here, so rowCount() gives the final number while the
// calls below are still describing the way to it.
void BoardPostList::onPosts() {
  const BoardPostListState& s = posts_->state();
  const bool tail = rows_->hasTail();
  // Replaced or fewer posts cannot be told as rows added at the end, so the list starts over.
  if (s.replaced || s.posts.size() < shownPosts_) {
    list_->reset();
  } else if (s.posts.size() != shownPosts_ || tail != shownTail_) {
    // The old tail leaves first, at its old index, so new posts land directly after the old ones.
    // With 20 posts and no tail, 5 more and the end reached give inserted(20, 5), then
    // inserted(25, 1).
    if (shownTail_) list_->removed(static_cast<int>(shownPosts_), 1);
    if (s.posts.size() > shownPosts_)
      list_->inserted(static_cast<int>(shownPosts_), static_cast<int>(s.posts.size() - shownPosts_));
    if (tail) list_->inserted(static_cast<int>(s.posts.size()), 1);
  } else if (tail) {
    // Counts are unchanged but the tail is bound again, so its text follows endText().
    list_->changed(static_cast<int>(shownPosts_), 1);
  }
  shownPosts_ = s.posts.size();
  shownTail_ = tail;
}

}  // namespace community
