/*
 * Shows a group's posts as a scrolling column of cards, loaded page by page. The shared post list
 * calls onPosts on a change, which brings the lazy list's rows in line, sets the footer and may
 * look for the end again; the paging hooks in turn ask the post list for more or for a refresh.
 * Rows answers the lazy list from the page's posts and adds one strip of text when endText has
 * something to say. Cards are built once and refilled by bind.
 */
#include "features/community/views/group_posts_page.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "features/community/group_posts.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/post_preview.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/community_find_css.h"
#include "features/community/views/detail_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kGroupPostRowKind = 0;
constexpr int kGroupPostStripKind = 1;
constexpr int kGroupPostAvatar = 32;
constexpr int kGroupPostAuthorGap = 10;
constexpr int kGroupPostVipBase = 10;
constexpr int kGroupPostIcon = 15;
constexpr int kGroupPostTitleGap = 8;
constexpr int kGroupPostPreviewGap = 6;
constexpr int kGroupPostPreviewLines = 2;
constexpr int kGroupPostStatsEnd = 28;  // 40 from the card's edge, less its padding
constexpr int kGroupPostStatsGap = 60;
constexpr int kGroupPostEstimatedRow = 130;
constexpr char kGroupPostsEnd[] = "—— 到底了 ——";
constexpr char kGroupPostsEmpty[] = "还没有文章，点击聊天输入框下方发文章按钮发布";
constexpr char kGroupPostLikeOn[] = "images/common/like_on.png";
constexpr char kGroupPostLikeOff[] = "images/common/like_off.png";
constexpr char kGroupPostCommentIcon[] = "images/common/comment.png";

// Ellipsizing with a width limit of one character keeps the natural width tiny, so a long title
// can't widen the card; the label fills whatever room its box gives it.
Gtk::Label* groupPostLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(1);
  return label;
}

// One post's card; recycled between posts.
class GroupPostRow : public ui::TapArea {
 public:
  GroupPostRow() {
    card_.get_style_context()->add_class("group-post-card");
    setHoverTarget(card_);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGroupPostAuthorGap);
    avatar_ = ui::buildAvatar("", kGroupPostAvatar);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    header->pack_start(*avatar_, Gtk::PACK_SHRINK);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* author = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    vip_ = ui::buildVipBadge(true, {}, kGroupPostVipBase);
    vip_->set_valign(Gtk::ALIGN_CENTER);
    author->pack_start(*vip_, Gtk::PACK_SHRINK);
    nickname_ = groupPostLabel("group-post-nickname");
    author->pack_start(*nickname_, Gtk::PACK_EXPAND_WIDGET);
    lines->pack_start(*author, Gtk::PACK_SHRINK);
    time_ = groupPostLabel("group-post-time");
    lines->pack_start(*time_, Gtk::PACK_SHRINK);
    header->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    card_.pack_start(*header, Gtk::PACK_SHRINK);
    title_ = groupPostLabel("group-post-title");
    title_->set_margin_top(kGroupPostTitleGap);
    card_.pack_start(*title_, Gtk::PACK_SHRINK);
    preview_ = groupPostLabel("group-post-preview");
    preview_->set_line_wrap(true);
    preview_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The line limit works only together with wrapping and ellipsizing: the text breaks over two
    // lines and the rest is cut with an ellipsis.
    preview_->set_lines(kGroupPostPreviewLines);
    preview_->set_margin_top(kGroupPostPreviewGap);
    card_.pack_start(*preview_, Gtk::PACK_SHRINK);
    auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    stats->set_halign(Gtk::ALIGN_END);
    stats->set_margin_end(kGroupPostStatsEnd);
    stats->set_margin_top(kGroupPostPreviewGap);
    // Both pictures stay in the row and bind shows just one, so a recycled card needs no new
    // image.
    likeOn_ = assetPicture(kGroupPostLikeOn, kGroupPostIcon);
    likeOff_ = assetPicture(kGroupPostLikeOff, kGroupPostIcon);
    stats->pack_start(*likeOn_, Gtk::PACK_SHRINK);
    stats->pack_start(*likeOff_, Gtk::PACK_SHRINK);
    likes_ = groupPostLabel("group-post-count");
    // Undoes the helper's narrowing: this label is packed at its natural size, so a count such as
    // 128 would otherwise shrink to an ellipsis.
    likes_->set_ellipsize(Pango::ELLIPSIZE_NONE);
    likes_->set_max_width_chars(-1);
    stats->pack_start(*likes_, Gtk::PACK_SHRINK);
    auto* comment = assetPicture(kGroupPostCommentIcon, kGroupPostIcon);
    comment->set_margin_start(kGroupPostStatsGap);
    stats->pack_start(*comment, Gtk::PACK_SHRINK);
    comments_ = groupPostLabel("group-post-count");
    comments_->set_ellipsize(Pango::ELLIPSIZE_NONE);
    comments_->set_max_width_chars(-1);
    stats->pack_start(*comments_, Gtk::PACK_SHRINK);
    card_.pack_start(*stats, Gtk::PACK_SHRINK);
    add(card_);
    show_all();
    // Keeps a later show_all on a parent from showing both like pictures, or the badge on a post
    // whose author has none. It comes after the card's own show_all, and from then on bind alone
    // decides what is visible.
    for (Gtk::Widget* w : {vip_, static_cast<Gtk::Widget*>(likeOn_), static_cast<Gtk::Widget*>(likeOff_)})
      w->set_no_show_all(true);
  }

  // Sets every part that differs between posts, including the hidden ones, since the card may
  // still hold another post's values.
  void bind(const CommunityPost& post) {
    ui::updateAvatar(*avatar_, post.senderAvatar(), kGroupPostAvatar);
    vip_->set_visible(post.isVip());
    nickname_->set_text(post.senderNickname());
    time_->set_text(ui::formatRelativeTime(post.createTime()));
    title_->set_text(post.oneLineTitle());
    preview_->set_text(postPreviewText(post.content(), static_cast<int>(post.contentType())));
    likeOn_->set_visible(post.isLiked());
    likeOff_->set_visible(!post.isLiked());
    likes_->set_text(std::to_string(post.countAt("likeNum")));
    comments_->set_text(std::to_string(post.countAt("commentNum")));
    setAccessibleName(post.oneLineTitle());
  }

  // Reads the widgets rather than the post, so it reports what the card really shows. The values
  // must keep the order of ShownPost's fields.
  GroupPostsPage::ShownPost shown() const {
    return {nickname_->get_text(), vip_->get_visible(),  time_->get_text(),
            title_->get_text(),    preview_->get_text(), likeOn_->get_visible(),
            likes_->get_text(),    comments_->get_text()};
  }

 private:
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Widget* vip_ = nullptr;
  Gtk::Label* nickname_ = nullptr;
  Gtk::Label* time_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* preview_ = nullptr;
  Gtk::Image* likeOn_ = nullptr;
  Gtk::Image* likeOff_ = nullptr;
  Gtk::Label* likes_ = nullptr;
  Gtk::Label* comments_ = nullptr;
};

}  // namespace

// Posts take the first indexes and the strip, if there is one, the last: with 20 posts and an end
// text there are 21 rows, and index 20 is the strip. Counts and texts are read from the page at
// each call, so nothing here can go stale.
class GroupPostsPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(GroupPostsPage& page) : page_(page) {}
  std::size_t posts() const { return page_.posts_->posts().size(); }
  int rowCount() const override {
    return static_cast<int>(posts()) + (page_.endText().empty() ? 0 : 1);
  }
  int rowKind(int index) const override {
    return static_cast<std::size_t>(index) < posts() ? kGroupPostRowKind : kGroupPostStripKind;
  }
  Gtk::Widget* createRow(int kind) override {
    // The widget type made for each kind must match the casts in bindRow, which are unchecked.
    if (kind == kGroupPostRowKind) return Gtk::make_managed<GroupPostRow>();
    auto* strip = Gtk::make_managed<Gtk::Label>();
    strip->get_style_context()->add_class("community-find-strip");
    strip->set_line_wrap(true);
    strip->set_justify(Gtk::JUSTIFY_CENTER);
    strip->show();
    return strip;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kGroupPostStripKind) {
      static_cast<Gtk::Label&>(row).set_text(page_.endText());
      return;
    }
    const auto at = static_cast<std::size_t>(index);
    auto& card = static_cast<GroupPostRow&>(row);
    card.bind(page_.posts_->posts()[at]);
    // Each bind replaces the tap action, so a recycled card opens its present post. It holds the
    // index, not the post, and openGroupPost checks that index again when tapped.
    card.setOnTap([this, at] { page_.openGroupPost(at); });
  }
  // A post is known by its id, not its index, so its key stays the same when its position changes.
  // The strip's word can't equal a key made from a number.
  std::string rowKey(int index) const override {
    if (rowKind(index) != kGroupPostRowKind) return "strip";
    return std::to_string(page_.posts_->posts()[static_cast<std::size_t>(index)].id());
  }

 private:
  GroupPostsPage& page_;
};

GroupPostsPage::GroupPostsPage(core::Container& container, std::string groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      posts_(std::make_shared<GroupPostsList>(std::move(groupId))) {
  ensureCommunityFindCss();
  get_style_context()->add_class("group-posts");
  set_size_request(kGroupPostsDrawerWidth, -1);
  // The model must exist before the list, which is built on a reference to it.
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kGroupPostEstimatedRow});
  list_->set_margin_top(10);
  // With no sideways scrolling the rows must fit the given width, which the ellipsized labels
  // allow.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Set before the first load below, so that its result is heard.
  posts_->onChange = [this] { onPosts(); };
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { posts_->loadGroupPosts().detach(); },
                            .reload = [this] { posts_->refreshGroupPosts().detach(); }});
  posts_->loadGroupPosts().detach();
}

// The post list is shared and may outlive the page, while the handler captures this page; clearing
// it stops a late change from calling into a destroyed object.
GroupPostsPage::~GroupPostsPage() { posts_->onChange = nullptr; }

// Empty means no strip: before the first page, or while more posts can follow. The empty test
// comes before the end test, so a group without posts gets the invitation to write one, not the
// end line.
std::string GroupPostsPage::endText() const {
  const ListPager& pager = posts_->pager();
  if (pager.page() == 0) return {};
  if (pager.isEmpty()) return kGroupPostsEmpty;
  if (!pager.hasMore()) return kGroupPostsEnd;
  return {};
}

// The flag passed to sync uses the same test as Rows::rowCount; the two must agree on whether the
// strip exists.
void GroupPostsPage::onPosts() {
  // A page appended leaves the rows on screen where they are, and bound.
  shown_.sync(*list_, posts_->replacements(), 0, posts_->posts().size(), !endText().empty());
  paging_->controller().setFooter(posts_->pager().footerStatus());
  // While a load is running the end check waits for a later call that finds the pager idle.
  if (!posts_->pager().loading()) paging_->checkEndSoon();
}

// The cast gives null both for a missing row widget and for the strip, which is a plain label;
// either way there is no post to report.
std::optional<GroupPostsPage::ShownPost> GroupPostsPage::shownPost(std::size_t index) const {
  auto* row = dynamic_cast<GroupPostRow*>(list_->rowWidget(static_cast<int>(index)));
  if (!row) return std::nullopt;
  return row->shown();
}

void GroupPostsPage::openGroupPost(std::size_t index) {
  // The list may have become shorter since the card was bound, so a stale index is ignored.
  if (index >= posts_->posts().size()) return;
  openBoardPost(container_, posts_->posts()[index].id());
}

}  // namespace community
