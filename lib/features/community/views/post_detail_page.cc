/*
 * Lays out a post's page: a lazily built list with the post, its comments and a tail row, a reply
 * box floating over it, and a side column. The data sits in PostDetailState, which reports changes
 * through onChange(); that method turns comment positions into list rows and picks the parts to
 * redraw. The nested Rows model makes and fills the row widgets; row 0 is the post, so comment i
 * is row i + 1. User actions go the other way, into the state, and start() comes last in the
 * constructor, as changes may arrive from then on.
 */
#include "features/community/views/post_detail_page.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "core/state/container.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/comment_row.h"
#include "features/community/views/detail_parts.h"
#include "features/community/views/post_card.h"
#include "features/community/views/user_card.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kDetailMainShare = 28;
constexpr int kDetailSideShare = 10;
constexpr int kDetailMarginX = 22;
constexpr int kDetailMarginTop = 15;
constexpr int kDetailSideGap = 10;
// The composer floats over the foot of the list. Its send button needs at least 30 and its bottom
// margin 10, so this 50 high last row gives the last comment room to scroll above it.
constexpr int kDetailTailHeight = 50;
constexpr int kDetailComposerInset = 10;
constexpr int kDetailSendWidth = 50;
constexpr int kDetailSendHeight = 30;
constexpr int kDetailEmptyWidth = 140;
constexpr int kDetailBoardAvatar = 52;
constexpr int kDetailGroupAvatar = 42;
constexpr int kDetailAuthorAvatar = 30;
constexpr int kDetailAuthorNameWidth = 114;
constexpr int kDetailIntroWidth = 120;
constexpr int kRowPost = 0;
constexpr int kRowComment = 1;
constexpr int kRowTail = 2;
constexpr char kDetailEmptyIcon[] = "images/remixIcon/empty.svg";
constexpr char kDetailAddIcon[] = "images/remixIcon/add-line.svg";
constexpr ui::Argb kDetailEmptyTint = 0xFFD1D5DB;

Gtk::Label* sideLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::Button* applyButton(std::function<void()> tap) {
  auto* button = Gtk::make_managed<Gtk::Button>("申请");
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("post-detail-apply");
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(tap));
  return button;
}

// The composer's send: the input keeps its text unless the comment was taken.
core::Task<void> sendFromComposer(std::weak_ptr<PostDetailState> weak, std::shared_ptr<bool> alive,
                                  Gtk::Entry* input, std::string text) {
  // Everything needed is a parameter, so it lives in the coroutine's frame and not in the page.
  // The locked state stays owned until the answer is in. input points into the page and may be
  // used only while *alive is true; the page's destructor clears that flag.
  auto state = weak.lock();
  if (!state) co_return;
  auto send = state->sendComment(std::move(text));
  const bool taken = co_await std::move(send);
  if (taken && *alive) input->set_text("");
}

}  // namespace

// Maps the state to rows. With post id 0 there is only the tail; otherwise the post comes first
// and the tail last, so 3 comments give 5 rows: 0 the post, 1 to 3 the comments, 4 the tail. It
// keeps no copy, so the state must be changed before the list is told.
class PostDetailPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(PostDetailPage& page) : page_(page) {}
  bool hasPost() const { return page_.state_->post.id() != 0; }
  int rowCount() const override {
    return hasPost() ? static_cast<int>(page_.state_->comments.size()) + 2 : 1;
  }
  int rowKind(int index) const override {
    if (!hasPost()) return kRowTail;
    if (index == 0) return kRowPost;
    return index == rowCount() - 1 ? kRowTail : kRowComment;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kRowPost) {
      auto* card = Gtk::make_managed<PostCard>(page_.container_, page_.state_);
      page_.postCard_ = card;
      return card;
    }
    if (kind == kRowComment) {
      return Gtk::make_managed<CommentRow>(page_.container_, page_.state_,
                                           [this] { page_.input_.grab_focus(); });
    }
    auto* tail = Gtk::make_managed<Gtk::Box>();
    tail->set_size_request(-1, kDetailTailHeight);
    return tail;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const int kind = rowKind(index);
    if (kind == kRowPost) {
      static_cast<PostCard&>(row).refresh();
      page_.postCard_ = &static_cast<PostCard&>(row);
    } else if (kind == kRowComment) {
      static_cast<CommentRow&>(row).bind(index - 1);
    }
  }
  // Comments are keyed by id and not by position, so a comment keeps its key when rows before it
  // come or go: id 7 is "c7" at any index.
  std::string rowKey(int index) const override {
    const int kind = rowKind(index);
    if (kind == kRowComment)
      return "c" + std::to_string(page_.state_->comments[static_cast<std::size_t>(index - 1)].id());
    return kind == kRowPost ? "post" : "tail";
  }

 private:
  PostDetailPage& page_;
};

PostDetailPage::PostDetailPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      container_(container),
      state_(std::make_shared<PostDetailState>(container)) {
  ensurePostDetailCss();
  get_style_context()->add_class("post-detail");
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(*rows_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  main_.add(scroller_);

  composer_.set_spacing(8);
  composer_.get_style_context()->add_class("post-detail-composer");
  composer_.set_valign(Gtk::ALIGN_END);
  composer_.set_margin_start(kDetailComposerInset);
  composer_.set_margin_end(kDetailComposerInset);
  composer_.set_margin_bottom(kDetailComposerInset);
  input_.get_style_context()->add_class("post-detail-input");
  input_.set_placeholder_text("回复");
  input_.signal_activate().connect([this] { send(); });
  // The icon is set only while there is a reply target, so pressing it clears that target. The
  // input itself is redrawn when the state reports replyTo.
  input_.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    state_->setReplyTo(std::nullopt);
  });
  send_.get_style_context()->add_class("post-detail-send");
  send_.set_size_request(kDetailSendWidth, kDetailSendHeight);
  send_.signal_clicked().connect([this] { send(); });
  composer_.pack_start(input_, Gtk::PACK_EXPAND_WIDGET);
  composer_.pack_start(send_, Gtk::PACK_SHRINK);
  main_.add_overlay(composer_);

  side_.get_style_context()->add_class("post-detail-side");
  side_.set_spacing(14);
  side_.set_valign(Gtk::ALIGN_START);
  sideScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  sideScroller_.add(side_);

  main_.set_margin_start(kDetailMarginX);
  main_.set_margin_top(kDetailMarginTop);
  sideScroller_.set_margin_start(kDetailSideGap);
  sideScroller_.set_margin_end(kDetailMarginX);
  sideScroller_.set_margin_top(kDetailMarginTop);
  pack_start(main_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(sideScroller_, Gtk::PACK_SHRINK);
  show_all();
  // Must follow show_all(), which would bring back a composer that updateComposer() has hidden.
  updateComposer();

  // paging_ is made before the handler, since onChange() uses it unchecked, and the handler is set
  // before start(), so nothing reported from start() on is missed.
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { state_->loadMoreComments(); },
                            .reload = [this] { state_->reloadComments(); }});
  state_->onChange = [this](const DetailChangeEvent& change) { onChange(change); };
  state_->start();
}

// Cuts two ways back into the page: a composer send still waiting sees the cleared flag, and the
// state, which may have other owners, loses its handler.
PostDetailPage::~PostDetailPage() {
  *alive_ = false;
  // Answers still on their way change nothing on screen.
  state_->onChange = nullptr;
}

void PostDetailPage::on_size_allocate(Gtk::Allocation& allocation) {
  // The side column takes its 10 of 38 shares through its width request, so the columns
  // are laid out once per frame (a long body is costly to lay out twice).
  const int width = std::max(0, allocation.get_width() - 2 * kDetailMarginX - kDetailSideGap);
  // An allocation of 814 leaves 814 - 44 - 10 = 760, and 760 * 10 / 38 gives 200 for the side; the
  // main column takes the other 560 by expanding. The max() above keeps a tiny window from giving
  // a negative width.
  const int side = width * kDetailSideShare / (kDetailMainShare + kDetailSideShare);
  int requested = 0, unused = 0;
  sideScroller_.get_size_request(requested, unused);
  // Queued only when the width differs, and one at a time, or each layout would ask for the next.
  // If the window changes meanwhile, the layout after the new request compares afresh and corrects
  // it.
  if (requested != side && !resizeQueued_) {
    resizeQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    // A new size request asks for another layout, so it waits for the idle loop instead of being
    // made in the middle of this one.
    Glib::signal_idle().connect_once([this, alive, side] {
      if (alive.expired()) return;
      resizeQueued_ = false;
      sideScroller_.set_size_request(side, -1);
    });
  }
  Gtk::Box::on_size_allocate(allocation);
}

// Two passes over the list's children: a mapped row for the comment wins, and only without one is
// a visible but unmapped row taken. Null means no such row is built now, not that the comment does
// not exist.
CommentRow* PostDetailPage::commentRow(std::int64_t commentId) const {
  for (Gtk::Widget* child : list_->get_children()) {
    auto* row = dynamic_cast<CommentRow*>(child);
    if (row && row->get_visible() && row->get_mapped() && row->commentId() == commentId)
      return row;
  }
  for (Gtk::Widget* child : list_->get_children()) {
    auto* row = dynamic_cast<CommentRow*>(child);
    if (row && row->get_visible() && row->commentId() == commentId) return row;
  }
  return nullptr;
}

bool PostDetailPage::showingNotFound() const { return notFound_ != nullptr; }

void PostDetailPage::send() {
  const std::string text = input_.get_text();
  if (text.empty()) return;
  // The focus leaves the input while the comment goes out.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  sendFromComposer(state_, alive_, &input_, text).detach();
}

// Fits the input to the reply target: with one, the hint names its sender and a close icon
// appears; without one, both go back. The composer shows only while the state allows commenting,
// so post changes pass through here too.
void PostDetailPage::updateComposer() {
  const auto& target = state_->replyTo;
  input_.set_placeholder_text(target ? "回复" + target->senderNickname() : "回复");
  if (target) {
    input_.set_icon_from_icon_name("window-close-symbolic", Gtk::ENTRY_ICON_SECONDARY);
    input_.set_icon_tooltip_text("取消回复", Gtk::ENTRY_ICON_SECONDARY);
  } else {
    input_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  }
  composer_.set_visible(state_->commentingAllowed());
}

void PostDetailPage::onChange(const DetailChangeEvent& change) {
  const int comments = static_cast<int>(state_->comments.size());
  switch (change.kind) {
    case DetailChange::post:
      // A different id means a new set of rows, as when the lone tail gives way to post, comments
      // and tail, so the list starts over. The same id touches only row 0.
      if (shownPostId_ != state_->post.id()) {
        shownPostId_ = state_->post.id();
        list_->reset();
      } else {
        list_->changed(0, 1);
        if (postCard_) postCard_->refresh();
      }
      rebuildSide();
      updateComposer();
      break;
    case DetailChange::groups:
      rebuildSide();
      break;
    case DetailChange::notFound:
      showNotFound();
      break;
    case DetailChange::commentsReplaced:
      list_->reset();
      paging_->checkEndSoon();
      break;
    case DetailChange::commentsAppended:
      // Without a post the list has only its tail, so there is no post row to insert after. The
      // comments appear with the reset that the post brings.
      if (!rows_->hasPost()) {
        list_->reset();
        break;
      }
      // With 5 comments shown, 3 more come as index 5, count 3: rows 6 to 8 are inserted, and the
      // old last comment in row 5 is redrawn.
      list_->inserted(1 + change.index, change.count);
      // The row before them gets its divider back.
      if (change.index > 0) list_->changed(change.index, 1);
      paging_->checkEndSoon();
      break;
    case DetailChange::commentChanged:
      if (rows_->hasPost()) list_->changed(1 + change.index, 1);
      break;
    case DetailChange::commentRemoved:
      if (!rows_->hasPost()) break;
      // comments is the count after the removal. Taking away the last of 4 gives index 3 with 3
      // left, so the two are equal and row 3, now the last comment, is redrawn. After the only
      // comment goes, nothing more is redrawn.
      list_->removed(1 + change.index, 1);
      // A new last row loses its divider.
      if (change.index == comments && comments > 0) list_->changed(comments, 1);
      break;
    case DetailChange::replyTo:
      updateComposer();
      break;
  }
}

// Builds the side column anew from the state: board, source group, author, then suggested groups,
// each left out while its data is missing. Its buttons hold the state weakly and so do not prolong
// its life.
void PostDetailPage::rebuildSide() {
  for (Gtk::Widget* child : side_.get_children()) side_.remove(*child);
  const CommunityBoard& board = state_->board;
  if (board.id() != 0) {
    std::weak_ptr<PostDetailState> weak = state_;
    auto* card = Gtk::make_managed<ui::TapArea>(
        [weak] {
          if (auto s = weak.lock()) s->openPostBoard().detach();
        },
        board.name());
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    column->pack_start(*sideLabel(board.name(), "post-detail-board-name"), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->pack_start(*ui::buildAvatarImage(board.avatar(), kDetailBoardAvatar, 4), Gtk::PACK_SHRINK);
    auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    counts->set_valign(Gtk::ALIGN_CENTER);
    counts->pack_start(*sideLabel("关注：" + std::to_string(board.memberNum()), "post-detail-small"),
                       Gtk::PACK_SHRINK);
    counts->pack_start(*sideLabel("文章：" + std::to_string(board.postNum()), "post-detail-small"),
                       Gtk::PACK_SHRINK);
    row->pack_start(*counts, Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
    card->add(*column);
    side_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  const nlohmann::json& group = state_->group;
  const auto groupText = [&group](const char* key) {
    auto it = group.find(key);
    return it != group.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The tests go from outside in, because [] on a const json needs an object that has the key. id
  // decides only whether the block shows; the request to join uses the separate text field
  // groupId.
  const bool hasGroup = group.is_object() && group.contains("id") &&
                        group["id"].is_number_integer() && group["id"].get<std::int64_t>() != 0;
  if (hasGroup) {
    side_.pack_start(*sideLabel("文章来自群聊", "post-detail-heading"), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*ui::buildAvatarImage(groupText("avatarUrl"), kDetailGroupAvatar, 4),
                    Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    texts->pack_start(*sideLabel(groupText("name"), "post-detail-small"), Gtk::PACK_SHRINK);
    auto* intro = sideLabel(groupText("introduction"), "post-detail-small");
    intro->set_size_request(kDetailIntroWidth, -1);
    // A maximum of one character keeps a long text from widening the column; the width request of
    // 120 is the floor, and the ellipsis ends what does not fit.
    intro->set_max_width_chars(1);
    texts->pack_start(*intro, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    std::weak_ptr<PostDetailState> weak = state_;
    const std::string groupId = groupText("groupId");
    row->pack_end(*applyButton([weak, groupId] {
      if (auto s = weak.lock()) s->applyToJoinGroup(groupId).detach();
    }),
                  Gtk::PACK_SHRINK);
    side_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  const CommunityPost& post = state_->post;
  if (post.id() != 0) {
    side_.pack_start(*sideLabel("加作者好友", "post-detail-heading"), Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    const std::string senderId = post.senderId();
    row->pack_start(*Gtk::make_managed<PressableAvatar>(
                        post.senderAvatar(), kDetailAuthorAvatar,
                        [this, senderId](double x, double y) {
                          showUserCard(container_, *this, x, y, senderId);
                        }),
                    Gtk::PACK_SHRINK);
    auto* name = sideLabel(post.senderNickname(), "post-detail-name");
    name->set_line_wrap(true);
    name->set_lines(2);
    name->set_size_request(kDetailAuthorNameWidth, -1);
    name->set_max_width_chars(1);
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    auto* add = Gtk::make_managed<Gtk::Button>();
    add->set_relief(Gtk::RELIEF_NONE);
    add->set_tooltip_text("加好友");
    add->add(*tintedPicture(kDetailAddIcon, 16, ui::palette().accent));
    std::weak_ptr<PostDetailState> weak = state_;
    add->signal_clicked().connect([weak] {
      if (auto s = weak.lock()) s->requestAuthorFriend().detach();
    });
    row->pack_end(*add, Gtk::PACK_SHRINK);
    side_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  if (state_->groups.is_array() && !state_->groups.empty()) {
    side_.pack_start(*sideLabel("推荐群聊", "post-detail-heading"), Gtk::PACK_SHRINK);
    for (const nlohmann::json& g : state_->groups) {
      // An entry that is no object is skipped; one without a text name or groupId still gets a
      // row, with an empty string in its place.
      if (!g.is_object()) continue;
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      const std::string name = g.contains("name") && g["name"].is_string() ? g["name"].get<std::string>() : "";
      const std::string id =
          g.contains("groupId") && g["groupId"].is_string() ? g["groupId"].get<std::string>() : "";
      auto* label = sideLabel(name, "post-detail-small");
      label->set_max_width_chars(1);
      row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
      std::weak_ptr<PostDetailState> weak = state_;
      row->pack_end(*applyButton([weak, id] {
        if (auto s = weak.lock()) s->applyToJoinGroup(id).detach();
      }),
                    Gtk::PACK_SHRINK);
      side_.pack_start(*row, Gtk::PACK_SHRINK);
    }
  }
  side_.show_all();
}

void PostDetailPage::showNotFound() {
  // notFound_ is both the widget and the flag behind showingNotFound(). A repeated report changes
  // nothing, and the list and side column stay hidden from then on.
  if (notFound_) return;
  main_.hide();
  sideScroller_.hide();
  notFound_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  notFound_->set_valign(Gtk::ALIGN_CENTER);
  notFound_->set_halign(Gtk::ALIGN_CENTER);
  notFound_->pack_start(*tintedPicture(kDetailEmptyIcon, kDetailEmptyWidth, kDetailEmptyTint),
                        Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_halign(Gtk::ALIGN_CENTER);
  auto* text = Gtk::make_managed<Gtk::Label>("文章不存在");
  text->get_style_context()->add_class("post-detail-empty");
  row->pack_start(*text, Gtk::PACK_SHRINK);
  auto* back = Gtk::make_managed<Gtk::Button>("返回");
  back->set_relief(Gtk::RELIEF_NONE);
  std::weak_ptr<PostDetailState> weak = state_;
  back->signal_clicked().connect([weak] {
    if (auto s = weak.lock()) s->closeCover();
  });
  row->pack_start(*back, Gtk::PACK_SHRINK);
  notFound_->pack_start(*row, Gtk::PACK_SHRINK);
  pack_start(*notFound_, Gtk::PACK_EXPAND_WIDGET);
  notFound_->show_all();
  queue_resize();
}

}  // namespace community
