/*
 * Lists the user's own or collected posts in a recycled, paged column and opens a post or resumes
 * a draft on a tap. MyPostList loads the pages and calls onPosts, which compares the new rows with
 * what the lazy list was last told and passes on only the difference. Rows presents the posts plus
 * at most one tail row, whose text and presence both come from endText(). Row widgets keep a copy
 * of their post, so their handlers do not depend on positions in the list.
 */
#include "features/community/views/my_post_list_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/home/rail_icon.h"
#include "app/nav/nav_state.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/my_post_list.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/my_lists_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kMyPostRowKind = 0;
constexpr int kMyPostTailKind = 1;
constexpr int kMyPostEstimatedRow = 84;
// A third of a viewport beyond each edge: a page arriving at the end of the list then builds
// the few rows that margin holds in its frame rather than the whole page.
constexpr double kMyPostListMargin = 0.3;
constexpr int kMyPostIconSize = 15;
constexpr int kMyPostCountWidth = 60;
constexpr char kMyPostListEnd[] = "—— 到底了 ——";
constexpr char kMyPostListEmpty[] = "还没有文章";
constexpr char kMyPostLikeOn[] = "images/common/like_on.png";
constexpr char kMyPostLikeOff[] = "images/common/like_off.png";
constexpr char kMyPostComment[] = "images/common/comment.png";

// Builds a one-line label that asks for almost no width, so long text is cut with an ellipsis
// instead of widening the row. Callers that need the full text set the width limit back to -1.
Gtk::Label* myPostLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->set_max_width_chars(1);
  return label;
}

// Loads the asset for the widget's scale factor. If no surface comes back the image keeps what it
// had, and the size request still holds its place in the row.
void setMyPostIcon(Gtk::Image& image, const char* asset) {
  if (auto surface = app::plainIcon(asset, kMyPostIconSize, image.get_scale_factor()))
    image.set(surface);
  image.set_size_request(kMyPostIconSize, kMyPostIconSize);
}

// A missing key or a value that is not a string gives an empty text.
std::string myPostGroupText(const nlohmann::json& group, const char* key) {
  auto it = group.find(key);
  return it != group.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A count with its 15-pixel icon, in a box at least 60 wide.
Gtk::Box* myPostCountBox(Gtk::Image** icon, Gtk::Label** count) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // A minimum, so that short counts line up from row to row. The icon and gap take 15 + 4 pixels,
  // which leaves about 41 for the number before the box grows.
  box->set_size_request(kMyPostCountWidth, -1);
  *icon = Gtk::make_managed<Gtk::Image>();
  box->pack_start(**icon, Gtk::PACK_SHRINK);
  *count = myPostLabel("my-post-count");
  (*count)->set_max_width_chars(-1);
  box->pack_start(**count, Gtk::PACK_SHRINK);
  return box;
}

// One post's row; recycled between posts.
class MyPostRowView : public Gtk::Box {
 public:
  explicit MyPostRowView(core::Container& container)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
    get_style_context()->add_class("my-post-row");
    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // The handlers are connected once and read row_ when they run, so they follow the post bound
    // last. Before the first bind row_ is empty and a tap does nothing.
    open_.setOnTap([this] {
      if (row_) openMyPostItem(container_, *row_);
    });
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    title_ = myPostLabel("my-post-title");
    texts->pack_start(*title_, Gtk::PACK_SHRINK);
    preview_ = myPostLabel("my-post-preview");
    texts->pack_start(*preview_, Gtk::PACK_SHRINK);
    open_.add(*texts);
    top->pack_start(open_, Gtk::PACK_EXPAND_WIDGET);
    auto* side = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    author_ = myPostLabel("my-post-author");
    time_ = myPostLabel("my-post-time");
    rejected_ = myPostLabel("my-post-rejected");
    rejected_->set_text("审核未通过");
    // These three undo the shared label's ellipsis and width limit: the side column takes its
    // natural width and the title gets what remains.
    for (Gtk::Label* l : {author_, time_, rejected_}) {
      l->set_xalign(1);
      l->set_max_width_chars(-1);
      l->set_ellipsize(Pango::ELLIPSIZE_NONE);
      side->pack_start(*l, Gtk::PACK_SHRINK);
    }
    top->pack_end(*side, Gtk::PACK_SHRINK);
    pack_start(*top, Gtk::PACK_SHRINK);

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    bottom->set_margin_top(6);
    groupLine_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    auto* from = myPostLabel("my-post-from");
    from->set_text("来自群聊：");
    from->set_max_width_chars(-1);
    groupLine_->pack_start(*from, Gtk::PACK_SHRINK);
    groupName_ = Gtk::make_managed<Gtk::Button>();
    groupName_->set_relief(Gtk::RELIEF_NONE);
    groupName_->get_style_context()->add_class("my-post-group");
    groupName_->signal_clicked().connect([this] { showPostSourceGroup(); });
    groupLine_->pack_start(*groupName_, Gtk::PACK_SHRINK);
    bottom->pack_start(*groupLine_, Gtk::PACK_SHRINK);
    comments_ = Gtk::make_managed<Gtk::Button>();
    comments_->set_relief(Gtk::RELIEF_NONE);
    comments_->get_style_context()->add_class("my-post-comments");
    comments_->set_tooltip_text("评论");
    comments_->add(*myPostCountBox(&commentIcon_, &commentCount_));
    setMyPostIcon(*commentIcon_, kMyPostComment);
    comments_->signal_clicked().connect([this] {
      if (row_) openBoardPost(container_, row_->post.id());
    });
    // Children packed from the end run right to left, so the comments come outermost and the likes
    // stand to their left.
    bottom->pack_end(*comments_, Gtk::PACK_SHRINK);
    bottom->pack_end(*myPostCountBox(&likeIcon_, &likeCount_), Gtk::PACK_SHRINK);
    pack_start(*bottom, Gtk::PACK_SHRINK);
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    line->get_style_context()->add_class("my-post-divider");
    line->set_margin_top(10);
    pack_start(*line, Gtk::PACK_SHRINK);
    show_all();
    // What bind() shows or hides stays so when a parent shows all.
    rejected_->set_no_show_all(true);
    // The calls follow show_all() because the line's own label and button must already be visible;
    // bind() then needs to toggle only the line.
    groupLine_->set_no_show_all(true);
  }

  void bind(const MyPostRow& row) {
    row_ = row;
    title_->set_text(row.post.oneLineTitle());
    preview_->set_text(row.preview);
    auto authorStyle = author_->get_style_context();
    if (row.isDraft()) {
      author_->set_text("草稿");
      authorStyle->add_class("draft");
    } else {
      author_->set_text(row.post.senderNickname());
      authorStyle->remove_class("draft");
    }
    time_->set_text(ui::formatRelativeTime(row.post.createTime()));
    rejected_->set_visible(row.rejected());
    groupLine_->set_visible(row.post.groupRecordId() != 0);
    groupName_->set_label(myPostGroupText(row.post.group(), "name"));
    // The icon is loaded again only when the liked state changes. likeBound_ forces the first
    // load: likedShown_ starts as false, so a first post that is not liked would otherwise get no
    // icon.
    const bool liked = row.liked();
    if (liked != likedShown_ || !likeBound_) {
      setMyPostIcon(*likeIcon_, liked ? kMyPostLikeOn : kMyPostLikeOff);
      likedShown_ = liked;
      likeBound_ = true;
    }
    likeCount_->set_text(std::to_string(row.post.likeNum()));
    commentCount_->set_text(std::to_string(row.post.commentNum()));
    open_.setAccessibleName(row.post.oneLineTitle());
  }

  ui::TapArea& openArea() { return open_; }
  Gtk::Label& author() { return *author_; }
  Gtk::Label& preview() { return *preview_; }
  Gtk::Widget& rejected() { return *rejected_; }
  Gtk::Widget& groupLine() { return *groupLine_; }
  Gtk::Button& groupName() { return *groupName_; }
  Gtk::Button& comments() { return *comments_; }

 private:
  // Does nothing when the slot is not set or no post is bound. The window passed is null if the
  // row is not inside one.
  void showPostSourceGroup() {
    auto& slot = app::shellSlots().addFriendInfoPage;
    if (!slot || !row_) return;
    slot(proto::CT_GROUP, myPostGroupText(row_->post.group(), "groupId"),
         dynamic_cast<Gtk::Window*>(get_toplevel()));
  }

  core::Container& container_;
  // A copy: the list's rows move when a page is appended.
  std::optional<MyPostRow> row_;
  ui::TapArea open_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* preview_ = nullptr;
  Gtk::Label* author_ = nullptr;
  Gtk::Label* time_ = nullptr;
  Gtk::Label* rejected_ = nullptr;
  Gtk::Box* groupLine_ = nullptr;
  Gtk::Button* groupName_ = nullptr;
  Gtk::Button* comments_ = nullptr;
  Gtk::Image* likeIcon_ = nullptr;
  Gtk::Label* likeCount_ = nullptr;
  Gtk::Image* commentIcon_ = nullptr;
  Gtk::Label* commentCount_ = nullptr;
  bool likedShown_ = false;
  bool likeBound_ = false;
};

}  // namespace

// A draft opens in the post form, anything else in the post view. The arguments are set before the
// cover changes, so the form finds them when it appears: a draft with id 7 passes draftId 7, with
// the other fields zero or empty.
void openMyPostItem(core::Container& container, const MyPostRow& row) {
  if (row.post.intAt("isDraft") == 1) {
    container.get(app::homeCoverArgsProvider)
        ->set(nlohmann::json{{"baId", 0}, {"needCoin", 0}, {"groupId", ""}, {"draftId", row.post.id()}});
    container.get(app::homeCoverProvider)->set(app::HomeCover::postCreate);
    return;
  }
  openBoardPost(container, row.post.id());
}

// Reads posts and tail text from the page on each call and keeps no state. With 20 posts and a
// tail, rowCount is 21 and index 20 is the tail.
class MyPostListPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(MyPostListPage& owner) : owner_(owner) {}
  std::size_t posts() const { return owner_.posts_->rows().size(); }
  bool hasTail() const { return !owner_.endText().empty(); }
  int rowCount() const override { return static_cast<int>(posts()) + (hasTail() ? 1 : 0); }
  int rowKind(int index) const override {
    return static_cast<std::size_t>(index) < posts() ? kMyPostRowKind : kMyPostTailKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kMyPostRowKind) return Gtk::make_managed<MyPostRowView>(owner_.container_);
    auto* tail = Gtk::make_managed<Gtk::Label>();
    tail->get_style_context()->add_class("my-post-end");
    tail->show();
    return tail;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kMyPostRowKind) {
      static_cast<MyPostRowView&>(row).bind(owner_.posts_->rows()[static_cast<std::size_t>(index)]);
    } else {
      static_cast<Gtk::Label&>(row).set_text(owner_.endText());
    }
  }
  std::string rowKey(int index) const override {
    // There is at most one tail, so a constant key is enough, whatever its text.
    if (rowKind(index) != kMyPostRowKind) return "tail";
    // Drafts and posts number their ids apart.
    const MyPostRow& row = owner_.posts_->rows()[static_cast<std::size_t>(index)];
    // Draft 5 becomes "d5" and post 5 "p5", so the two do not collide.
    return (row.isDraft() ? "d" : "p") + std::to_string(row.post.id());
  }

 private:
  MyPostListPage& owner_;
};

MyPostListPage::MyPostListPage(core::Container& container, std::string kind)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      posts_(std::make_unique<MyPostList>(std::move(kind))) {
  ensureMyListsCss();
  get_style_context()->add_class("my-posts");
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kMyPostEstimatedRow,
                                    .margin = kMyPostListMargin});
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Connected before the first load, so that no change is missed.
  posts_->setOnChange([this](bool replaced) { onPosts(replaced); });
  // Page 1 first, then the end test (which also asks while the rows leave the view unfilled).
  posts_->loadFirstPage();
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { posts_->loadNextPage(); },
                            .reload = [this] { posts_->loadFirstPage(); }});
}

MyPostListPage::~MyPostListPage() = default;

// The empty text is tested first; the end mark needs at least one row and no further page. In
// other cases the text is empty, which also means there is no tail row.
std::string MyPostListPage::endText() const {
  const ListPager& pager = posts_->pager();
  if (pager.isEmpty()) return kMyPostListEmpty;
  if (!pager.hasMore() && !posts_->rows().empty()) return kMyPostListEnd;
  return {};
}

void MyPostListPage::onPosts(bool replaced) {
  const std::size_t count = posts_->rows().size();
  const bool tail = rows_->hasTail();
  // The steps below can only describe rows appended at the end, so a replaced or shortened list is
  // reset as a whole.
  if (replaced || count < shownRows_) {
    list_->reset();
  } else if (count != shownRows_ || tail != shownTail_) {
    // The old tail goes first, since new posts start at its index. Going from 20 posts to 35 with
    // the end reached gives inserted(20, 15), then inserted(35, 1); had a tail been shown before,
    // removed(20, 1) would precede them.
    if (shownTail_) list_->removed(static_cast<int>(shownRows_), 1);
    if (count > shownRows_)
      list_->inserted(static_cast<int>(shownRows_), static_cast<int>(count - shownRows_));
    if (tail) list_->inserted(static_cast<int>(count), 1);
  } else if (tail) {
    // The number of rows is the same, but the tail's text may have changed, for instance from the
    // empty text to another.
    list_->changed(static_cast<int>(shownRows_), 1);
  }
  // Records what the list has now been told; the next change is measured against these two values.
  shownRows_ = count;
  shownTail_ = tail;
  // paging_ is still null if the constructor's first load reports before paging is created.
  if (paging_) {
    paging_->controller().setFooter(posts_->pager().footerStatus());
    // The end test waits until no load is running, and then may ask for the next page.
    if (!posts_->pager().loading()) paging_->checkEndSoon();
  }
}

}  // namespace community
