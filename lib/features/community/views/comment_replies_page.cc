/*
 * Builds the bottom sheet that lists one comment's replies and lets the user answer, like or
 * delete them. User input goes to the shared CommentRepliesState; the state reports back through
 * onChange(), which tells the virtual list which rows were added, changed or removed. The list
 * asks the Rows model for its rows, and each row widget is refilled by bind() as it is reused, so
 * a row remembers a reply id and looks the reply up again at every click. The model, list and
 * paging helper must exist before the state is started.
 */
#include "features/community/views/comment_replies_page.h"

#include <gtkmm/window.h>

#include <algorithm>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/comment_replies_text.h"
#include "features/community/views/detail_parts.h"
#include "features/community/views/user_card.h"
#include "ui/avatar/avatar.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/bottom_sheet.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kRepliesAvatarSize = 32;
constexpr int kRepliesLikeIcon = 15;
constexpr int kRepliesRowKind = 0;
constexpr int kRepliesEndKind = 1;
constexpr int kRepliesInset = 16;
constexpr int kRepliesCloseIcon = 18;
// Used twice when the sheet opens: for the page's requested height and as the last argument of
// pushBottomSheet, so both follow one value.
constexpr double kRepliesSheetShare = 0.8;
constexpr char kRepliesDeleteTitle[] = "删除";
constexpr char kRepliesLikeOn[] = "images/common/like_on.png";
constexpr char kRepliesLikeOff[] = "images/common/like_off.png";
constexpr char kRepliesCloseMark[] = "images/remixIcon/close-line.svg";

// Ignores the palette argument: themed colours come from @names in the sheet. The chip's #7D5CF1
// is written out and equals kReplyHighlightColor without its alpha byte, so change the two
// together.
std::string repliesCss(const ui::AppPalette&) {
  return ".bottom-sheet.comment-replies-sheet { border-radius: 12px 12px 0 0; }\n"
         ".comment-replies-header { padding: 10px 12px; border-bottom: 1px solid @separator; }\n"
         ".comment-replies-title { font-size: 15px; font-weight: 600; color: @textPrimary; }\n"
         ".comment-replies-name { font-size: 14px; font-weight: 500; color: @textPrimary; }\n"
         ".comment-replies-time { font-size: 12px; color: @textSecondary; }\n"
         ".comment-replies-text { font-size: 14px; color: @textPrimary; }\n"
         ".comment-replies-link { font-size: 12px; color: @textSecondary; padding: 0 2px;"
         " min-height: 0; }\n"
         ".comment-replies-end { font-size: 12px; color: @textSecondary; padding: 14px 0; }\n"
         ".comment-replies-bar { padding: 8px 12px; border-top: 1px solid @separator; }\n"
         ".comment-replies-chip { border-radius: 12px; padding: 0 6px; min-height: 0;"
         " background-image: none; background-color: @tagBackground; border: none; }\n"
         ".comment-replies-chip label { font-size: 13px; color: #7D5CF1; }\n"
         ".comment-replies-send { font-size: 12px; color: #FFFFFF; border-radius: 4px;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 1.2)); }\n";
}

void ensureRepliesCss() { ui::ensureKitCss("community-comment-replies", repliesCss); }

Gtk::Label* repliesLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// Drops line feeds and carriage returns byte by byte. UTF-8 text stays whole, because the bytes of
// a multi-byte character are never equal to either of them.
std::string repliesWithoutBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

// Maps list indexes to content without holding any data: replies come first, then one end row
// while endShown_ is true. With 10 replies and endShown_ set, rowCount() is 11, indexes 0 to 9 are
// replies and index 10 is the end line. With no replies the end line stands alone at index 0.
class CommentRepliesPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(CommentRepliesPage& page) : page_(page) {}
  int replyCount() const { return static_cast<int>(page_.state_->replies.size()); }
  int rowCount() const override { return replyCount() + (page_.endShown_ ? 1 : 0); }
  // Does not check endShown_: an index past the replies counts as the end row, so callers must
  // stay below rowCount().
  int rowKind(int index) const override {
    return index < replyCount() ? kRepliesRowKind : kRepliesEndKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kRepliesRowKind) return Gtk::make_managed<ReplyRow>(page_);
    auto* end = repliesLabel(kRepliesEndText, "comment-replies-end");
    end->set_xalign(0.5);
    end->show();
    return end;
  }
  // The static_cast relies on the row having been created by createRow() for the same kind. The
  // end row has fixed text and needs no refill.
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kRepliesRowKind) static_cast<ReplyRow&>(row).bind(index);
  }
  // Keys come from the reply id, not the index, so a reply keeps its key when rows before it go
  // away. The "r" prefix keeps reply keys apart from "end": reply 42 gives "r42".
  std::string rowKey(int index) const override {
    if (rowKind(index) != kRepliesRowKind) return "end";
    return "r" + std::to_string(page_.state_->replies[static_cast<std::size_t>(index)].id());
  }

 private:
  CommentRepliesPage& page_;
};

// Builds header, list and input bar from top to bottom, then wires paging and state. The steps at
// the end depend on order: the state starts last, when everything onChange() touches is in place.
CommentRepliesPage::CommentRepliesPage(core::Container& container, CommunityComment comment,
                                       std::int64_t postId, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      state_(std::make_shared<CommentRepliesState>(std::move(comment), postId,
                                                   core::currentUser.userid())),
      closeSheet_(std::move(close)) {
  ensurePostDetailCss();
  ensureRepliesCss();
  get_style_context()->add_class("comment-replies");

  header_.set_spacing(8);
  header_.get_style_context()->add_class("comment-replies-header");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text("关闭");
  close_.add(*tintedPicture(kRepliesCloseMark, kRepliesCloseIcon, ui::palette().textSecondary));
  close_.signal_clicked().connect([this] {
    if (closeSheet_) closeSheet_();
  });
  // Read from the state, because the constructor's comment argument has already been moved into
  // it.
  title_.set_text("回复：" + state_->comment.content());
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_lines(1);
  title_.set_single_line_mode(true);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("comment-replies-title");
  header_.pack_start(close_, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(header_, Gtk::PACK_SHRINK);

  // The model comes before the list, which takes a reference to it; the model in turn reads
  // state_, set in the initialiser list.
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(*rows_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);

  bar_.set_spacing(8);
  bar_.get_style_context()->add_class("comment-replies-bar");
  chip_.get_style_context()->add_class("comment-replies-chip");
  chip_.set_tooltip_text("取消回复");
  chip_.set_valign(Gtk::ALIGN_CENTER);
  auto* chipLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  chipLine->pack_start(chipLabel_, Gtk::PACK_SHRINK);
  chipLine->pack_start(*tintedPicture(kRepliesCloseMark, 12, kReplyHighlightColor),
                       Gtk::PACK_SHRINK);
  chip_.add(*chipLine);
  // Changes the state and not the widget: the chip is redrawn by updateChip() when a target event
  // reaches onChange().
  chip_.signal_clicked().connect([this] { state_->setReplyTarget(std::nullopt); });
  // Keeps the page's show_all() below from revealing the chip while no reply is targeted. That
  // call then skips the chip's content too, so the content is shown separately.
  chip_.set_no_show_all(true);
  chipLine->show_all();
  input_.set_placeholder_text("回复");
  input_.get_style_context()->add_class("post-detail-input");
  input_.signal_activate().connect([this] { send(); });
  send_.get_style_context()->add_class("comment-replies-send");
  send_.signal_clicked().connect([this] { send(); });
  bar_.pack_start(chip_, Gtk::PACK_SHRINK);
  bar_.pack_start(input_, Gtk::PACK_EXPAND_WIDGET);
  bar_.pack_start(send_, Gtk::PACK_SHRINK);
  pack_start(bar_, Gtk::PACK_SHRINK);
  show_all();
  updateChip();

  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { state_->loadMoreReplies(); },
                            .reload = [this] { state_->refreshReplies(); }});
  // Connected before start(), so that events raised while starting already reach the page.
  state_->onChange = [this](const RepliesChangeEvent& change) { onChange(change); };
  state_->start();
}

// A send still in progress holds its own reference to the state, which can therefore outlive the
// page. Clearing onChange keeps the state from calling into a destroyed page.
CommentRepliesPage::~CommentRepliesPage() {
  *alive_ = false;
  state_->onChange = nullptr;
}

int CommentRepliesPage::rowCount() const { return rows_->rowCount(); }

// Looks through the list's child widgets, since a reply scrolled out of view may have no row at
// all. More than one visible child can carry the same id, for example a recycled one that is not
// mapped; a mapped row wins and an unmapped one is returned as a fallback. Returns null when the
// state no longer knows the reply.
ReplyRow* CommentRepliesPage::replyRow(std::int64_t replyId) const {
  if (!state_->replyIndex(replyId)) return nullptr;
  ReplyRow* pooled = nullptr;
  for (Gtk::Widget* child : list_->get_children()) {
    auto* row = dynamic_cast<ReplyRow*>(child);
    if (!row || !row->get_visible() || row->replyId() != replyId) continue;
    if (row->get_mapped()) return row;
    pooled = row;
  }
  return pooled;
}

// Turns each state event into the matching list call. The list is told after the data has changed,
// and the indexes it gets must agree with what Rows reports at that moment.
void CommentRepliesPage::onChange(const RepliesChangeEvent& change) {
  switch (change.kind) {
    case RepliesChange::replaced:
      // Set before reset(), so the model already counts the end row correctly when the list reads
      // it afresh.
      endShown_ = !state_->hasMore();
      list_->reset();
      paging_->checkEndSoon();
      break;
    case RepliesChange::appended:
      // New replies go in at their own index; an end row, if shown, stays behind them because Rows
      // places it after the last reply.
      list_->inserted(change.index, change.count);
      paging_->checkEndSoon();
      break;
    case RepliesChange::changed:
      list_->changed(change.index, 1);
      break;
    case RepliesChange::removed:
      list_->removed(change.index, 1);
      // The rows after it moved up: their texts' keys follow.
      for (Gtk::Widget* child : list_->get_children()) {
        // Goes over all reply rows among the children, since a removal shifts the index of each
        // reply behind it. Removing index 3 turns "reply_content_4" into "reply_content_3".
        if (auto* row = dynamic_cast<ReplyRow*>(child)) row->renumber();
      }
      break;
    case RepliesChange::target:
      updateChip();
      break;
    case RepliesChange::paging: {
      paging_->controller().setFooter(state_->pager.footerStatus());
      const bool end = !state_->hasMore();
      // Touches the list when the end state flips, so repeated paging events do not insert the end
      // row twice.
      if (end != endShown_) {
        endShown_ = end;
        // The end row sits right behind the replies: with 10 replies it is inserted or removed at
        // index 10. endShown_ is updated first, so that rowCount() matches the change being
        // reported.
        const int at = static_cast<int>(state_->replies.size());
        if (end) {
          list_->inserted(at, 1);
        } else {
          list_->removed(at, 1);
        }
      }
      break;
    }
  }
}

// The label is left alone when there is no target, as the chip is hidden then.
void CommentRepliesPage::updateChip() {
  const auto& target = state_->replyTarget;
  if (target) chipLabel_.set_text("@" + target->senderNickname());
  chip_.set_visible(target.has_value());
}

// Hands the text to the state and clears the field once the state has accepted it. Refuses an
// empty field; text of spaces is passed on. Reached from the button and from Enter in the field.
void CommentRepliesPage::send() {
  const std::string text = input_.get_text();
  if (text.empty()) return;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  std::weak_ptr<bool> alive = alive_;
  auto state = state_;
  Gtk::Entry* input = &input_;
  // The lambda captures nothing and takes its values as parameters: a coroutine copies parameters
  // into its own frame, while captures would vanish with this temporary lambda at the end of the
  // statement. The state pointer keeps the state alive until sending is done.
  [](std::shared_ptr<CommentRepliesState> s, std::weak_ptr<bool> alive, Gtk::Entry* input,
     std::string text) -> core::Task<void> {
    auto sending = s->sendReply(std::move(text));
    const bool taken = co_await std::move(sending);
    // The entry belongs to the page, which may be closed during the wait, so the weak pointer is
    // checked before the raw one is used. When the reply was not taken, the text stays in the
    // field for another try.
    if (taken && !alive.expired()) input->set_text("");
  }(state, alive, input, text)
                           .detach();
}

// Does nothing when the reply is gone or its content names no answered user. The user id comes
// from parsing the prefix in the reply's content, not from a field of the reply.
void CommentRepliesPage::openAnsweredUser(std::int64_t replyId) {
  auto index = state_->replyIndex(replyId);
  if (!index) return;
  const ReplyPrefix prefix = parseReplyPrefix(state_->replies[*index].content());
  if (!prefix.userId || prefix.userId->empty()) return;
  // The text's top-left corner in the window; (0, 0) when it is not on screen.
  int x = 0, y = 0;
  const std::string key = "reply_content_" + std::to_string(*index);
  Gtk::Widget* toplevel = get_toplevel();
  ReplyRow* row = replyRow(replyId);
  // The position is used if the row is mapped and its text still carries the key for this index;
  // otherwise x and y keep their initial 0. A failed translation sets them back to 0 as well.
  if (row && row->get_mapped() && toplevel && row->text().get_name() == key &&
      !row->text().translate_coordinates(*toplevel, 0, 0, x, y))
    x = y = 0;
  showUserCard(container_, *this, x, y, *prefix.userId);
}

// Builds the widgets once, without content. The handlers read replyId_ when they run and not when
// they are connected, so they act on the reply bound at that time.
ReplyRow::ReplyRow(CommentRepliesPage& page)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), page_(page) {
  inner_.set_spacing(10);
  inner_.set_margin_start(kRepliesInset);
  inner_.set_margin_end(kRepliesInset);
  inner_.set_margin_top(10);
  inner_.set_margin_bottom(6);
  avatar_ = ui::buildAvatar("", kRepliesAvatarSize);
  avatar_->set_valign(Gtk::ALIGN_START);
  inner_.pack_start(*avatar_, Gtk::PACK_SHRINK);
  column_.set_spacing(4);
  for (auto [label, cssClass] : {std::pair{&name_, "comment-replies-name"},
                                 std::pair{&time_, "comment-replies-time"}}) {
    label->get_style_context()->add_class(cssClass);
    label->set_xalign(0);
    column_.pack_start(*label, Gtk::PACK_SHRINK);
  }
  text_ = Gtk::make_managed<ReplyText>(
      "", ui::TextStyle{.size = 14, .weight = 400},
      ui::TextStyle{.size = 14, .weight = 500, .color = kReplyHighlightColor},
      [this] { tapName(); });
  text_->get_style_context()->add_class("comment-replies-text");
  region_.add(*text_);
  column_.pack_start(region_, Gtk::PACK_SHRINK);
  reply_.set_relief(Gtk::RELIEF_NONE);
  reply_.get_style_context()->add_class("comment-replies-link");
  reply_.signal_clicked().connect([this] {
    auto& s = page_.state();
    // The index is looked up at the click, as the reply may have moved or been removed since
    // bind().
    if (auto i = s.replyIndex(replyId_)) {
      s.setReplyTarget(s.replies[*i]);
      page_.input().grab_focus();
    }
  });
  foot_.set_spacing(8);
  foot_.pack_start(reply_, Gtk::PACK_SHRINK);
  like_.set_relief(Gtk::RELIEF_NONE);
  like_.set_tooltip_text("点赞");
  like_.get_style_context()->add_class("comment-replies-link");
  likeLine_.set_spacing(4);
  likeCount_.get_style_context()->add_class("post-detail-count");
  likeOn_ = assetPicture(kRepliesLikeOn, kRepliesLikeIcon);
  likeOff_ = assetPicture(kRepliesLikeOff, kRepliesLikeIcon);
  // bind() shows the one that applies.
  likeOn_->set_no_show_all(true);
  likeOff_->set_no_show_all(true);
  likeLine_.pack_start(*likeOn_, Gtk::PACK_SHRINK);
  likeLine_.pack_start(*likeOff_, Gtk::PACK_SHRINK);
  likeLine_.pack_start(likeCount_, Gtk::PACK_SHRINK);
  like_.add(likeLine_);
  like_.signal_clicked().connect([this] { page_.state().likeReply(replyId_); });
  foot_.pack_end(like_, Gtk::PACK_SHRINK);
  column_.pack_start(foot_, Gtk::PACK_SHRINK);
  inner_.pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(inner_, Gtk::PACK_SHRINK);
  // Asked each time the menu opens, so the entries follow the present state of the reply and the
  // user's rights.
  region_.itemsOnOpen = [this] {
    std::vector<app::ContextMenuItem> items;
    for (const std::string& title : menuTitles()) items.push_back(app::ContextMenuItem::entry(title));
    return items;
  };
  region_.onItemSelected = [this](const app::ContextMenuItem& item) {
    chooseMenuEntry(item.title.value_or(""));
  };
  show_all();
}

Gtk::Widget& ReplyRow::text() const { return *text_; }

// Returns an empty list when the reply is gone or the user may not delete it.
std::vector<std::string> ReplyRow::menuTitles() const {
  auto& state = page_.state();
  auto i = state.replyIndex(replyId_);
  if (!i || !state.canDelete(state.replies[*i])) return {};
  return {kRepliesDeleteTitle};
}

// Compares the title, since menu entries carry no other mark here; a title other than the delete
// entry is ignored.
void ReplyRow::chooseMenuEntry(const std::string& title) {
  if (title == kRepliesDeleteTitle) page_.state().deleteReply(replyId_);
}

void ReplyRow::tapName() { page_.openAnsweredUser(replyId_); }

// Refreshes the key without a full bind(). A row whose reply is no longer in the state keeps its
// old name.
void ReplyRow::renumber() {
  if (auto i = page_.state().replyIndex(replyId_); i && text_)
    text_->set_name("reply_content_" + std::to_string(*i));
}

// Fills the row from the state. The index must be that of a reply, not of the end line, as it is
// used unchecked. Whatever depends on the reply must be set in both directions here, because the
// row may have shown another reply before.
void ReplyRow::bind(int index) {
  auto& state = page_.state();
  const CommunityComment& reply = state.replies[static_cast<std::size_t>(index)];
  replyId_ = reply.id();
  ui::updateAvatar(*avatar_, reply.senderAvatar(), kRepliesAvatarSize);
  name_.set_text(reply.senderNickname());
  time_.set_text(ui::formatRelativeTime(reply.createTime()));
  text_->setContent(reply.content());
  // Each reply's text is found again by its index.
  text_->set_name("reply_content_" + std::to_string(index));
  likedIcon_ = reply.isLiked();
  likeOn_->set_visible(likedIcon_);
  likeOff_->set_visible(!likedIcon_);
  likeCount_.set_text(repliesWithoutBreaks(std::to_string(reply.likeNum())));
  // The class is removed as well as added; otherwise a recycled row would keep the liked colour of
  // its former reply.
  if (likedIcon_) {
    likeCount_.get_style_context()->add_class("on");
  } else {
    likeCount_.get_style_context()->remove_class("on");
  }
}

// Opens the page inside a bottom sheet and returns its route. The window height is measured once,
// at opening; without a toplevel it counts as 0.
std::shared_ptr<ui::DialogRoute> openCommentRepliesSheet(core::Container& container,
                                                         Gtk::Widget& context,
                                                         const CommunityComment& comment,
                                                         std::int64_t postId) {
  Gtk::Widget* toplevel = context.get_toplevel();
  const int windowHeight = toplevel ? toplevel->get_allocated_height() : 0;
  return ui::pushBottomSheet(context, [&](ui::DialogRoute& route) {
    // A weak reference, so the close callback does not keep the route alive; after the route is
    // gone, the close mark does nothing.
    std::weak_ptr<ui::DialogRoute> weak = route.weak_from_this();
    auto* page = Gtk::make_managed<CommentRepliesPage>(container, comment, postId, [weak] {
      if (auto r = weak.lock()) r->pop();
    });
    // The width is left to the sheet (-1). In a window 800 pixels high the page asks for 640.
    page->set_size_request(-1, static_cast<int>(windowHeight * kRepliesSheetShare));
    auto* sheet = Gtk::make_managed<ui::BottomSheet>(*page, "回复");
    sheet->get_style_context()->add_class("comment-replies-sheet");
    return sheet;
  }, {}, kRepliesSheetShare);
}

}  // namespace community
