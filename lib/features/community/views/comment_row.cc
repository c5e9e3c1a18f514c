/*
 * Shows one comment of a post with its author, text, menus and the reply, coin and like buttons.
 * bind() throws away the row's content and builds it anew from PostDetailState; the button
 * handlers later find the comment again by commentId_, since its index and counts may have
 * changed. Replies, coins and reports open through postDetailSlots(), whose functions are
 * optional: an unset one makes the action do nothing.
 */
#include "features/community/views/comment_row.h"

#include <gtkmm/popover.h>

#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/community/post_detail_slots.h"
#include "features/community/views/detail_parts.h"
#include "features/community/views/user_card.h"
#include "ui/format/dates.h"
#include "ui/text/linkified_text.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kCommentAvatarSize = 32;
constexpr int kCommentIconSize = 16;
constexpr int kCommentGap = 10;
constexpr int kCommentInsetEnd = 20;
constexpr char kCommentMoreIcon[] = "images/remixIcon/more-line.svg";
constexpr char kCommentVipBadge[] = "images/dashboard/vip_on.png";
constexpr char kCommentDeleteTitle[] = "删除评论";

Gtk::Label* commentLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// Builds an icon with a count beside it. The "on" flag affects the label's style alone; the caller
// picks the matching image. Pass a non-null countOut to get the label back, or null if it is not
// needed.
Gtk::Button* countButton(const std::string& image, std::int64_t count, bool on,
                         Gtk::Label** countOut, const char* name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_tooltip_text(name);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->pack_start(*assetPicture(image, kCommentIconSize), Gtk::PACK_SHRINK);
  auto* label = commentLabel(std::to_string(count), "post-detail-count");
  if (on) label->get_style_context()->add_class("on");
  row->pack_start(*label, Gtk::PACK_SHRINK);
  button->add(*row);
  if (countOut) *countOut = label;
  return button;
}

}  // namespace

// Sets up the parts that last as long as the row: the menu region around inner_, and the divider.
// The content of inner_ comes with bind().
CommentRow::CommentRow(core::Container& container, std::shared_ptr<PostDetailState> state,
                       std::function<void()> focusComposer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      state_(std::move(state)),
      focusComposer_(std::move(focusComposer)) {
  ensurePostDetailCss();
  get_style_context()->add_class("post-detail-comment");
  region_.add(inner_);
  inner_.set_spacing(kCommentGap);
  inner_.set_margin_start(kCommentInsetEnd);
  inner_.set_margin_end(kCommentInsetEnd);
  inner_.set_margin_top(kCommentGap);
  inner_.set_margin_bottom(kCommentGap);
  pack_start(region_, Gtk::PACK_SHRINK);
  divider_ = Gtk::make_managed<Gtk::Box>();
  divider_->get_style_context()->add_class("post-detail-divider");
  // Indents the divider by 20 + 32 + 10 = 62 pixels, so it starts level with the text column and
  // not under the avatar.
  divider_->set_margin_start(kCommentInsetEnd + kCommentAvatarSize + kCommentGap);
  divider_->set_margin_end(kCommentInsetEnd);
  // Leaves the divider's visibility to bind(), which hides it on the last comment.
  divider_->set_no_show_all(true);
  pack_start(*divider_, Gtk::PACK_SHRINK);
  region_.onItemSelected = [this](const app::ContextMenuItem& item) {
    if (item.title == kCommentDeleteTitle) deleteComment();
  };
  region_.onDismissed = [] { core::appLog("onDismissed"); };
  show_all();
}

// Gives the titles of the "更多" button's menu, which exists under the same right to delete. The
// context menu set by bind() offers the delete entry alone.
std::vector<std::string> CommentRow::menuTitles() const {
  auto i = state_->commentIndex(commentId_);
  if (!i || !state_->canDeleteComment(state_->comments[*i])) return {};
  return {"删除", "举报"};
}

// The index must be valid in state_->comments. Rebuilding replaces the widgets behind menuButton_,
// replies_, coin_, like_ and likeCount_, so pointers to them taken earlier must not be used after
// a bind.
void CommentRow::bind(int index) {
  // get_children() returns a separate vector, so removing children inside the loop does not
  // disturb it.
  for (Gtk::Widget* child : inner_.get_children()) inner_.remove(*child);
  const CommunityComment comment = state_->comments[static_cast<std::size_t>(index)];
  commentId_ = comment.id();
  const bool rights = state_->canDeleteComment(comment);
  const std::string senderId = comment.senderId();

  // The sender id is captured by value, so the handler does not depend on the local comment, which
  // ends with this call.
  auto* avatar = Gtk::make_managed<PressableAvatar>(
      comment.senderAvatar(), kCommentAvatarSize, [this, senderId](double x, double y) {
        showUserCard(container_, *this, x, y, senderId);
      });
  inner_.pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (comment.isVip()) nameRow->pack_start(*assetPicture(kCommentVipBadge, 14), Gtk::PACK_SHRINK);
  nameRow->pack_start(*commentLabel(comment.senderNickname(), "post-detail-name"),
                      Gtk::PACK_SHRINK);
  names->pack_start(*nameRow, Gtk::PACK_SHRINK);
  names->pack_start(*commentLabel(ui::formatRelativeTime(comment.createTime()), "post-detail-time"),
                    Gtk::PACK_SHRINK);
  head->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  // Reset first, because the button it pointed to was removed above and a new one is made just for
  // users with the right to delete.
  menuButton_ = nullptr;
  if (rights) {
    menuButton_ = Gtk::make_managed<Gtk::Button>();
    menuButton_->set_relief(Gtk::RELIEF_NONE);
    menuButton_->set_tooltip_text("更多");
    menuButton_->set_valign(Gtk::ALIGN_START);
    menuButton_->add(*tintedPicture(kCommentMoreIcon, kCommentIconSize, ui::palette().textSecondary));
    // The popover is made at the click and attached to the current button.
    menuButton_->signal_clicked().connect([this] {
      auto* menu = Gtk::make_managed<Gtk::Popover>(*menuButton_);
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      auto* remove = Gtk::make_managed<Gtk::Button>("删除");
      auto* report = Gtk::make_managed<Gtk::Button>("举报");
      for (Gtk::Button* b : {remove, report}) {
        b->set_relief(Gtk::RELIEF_NONE);
        b->get_style_context()->add_class("post-menu-entry");
        box->pack_start(*b, Gtk::PACK_SHRINK);
      }
      remove->signal_clicked().connect([this, menu] {
        menu->popdown();
        deleteComment();
      });
      report->signal_clicked().connect([this, menu] {
        menu->popdown();
        reportComment();
      });
      menu->add(*box);
      box->show_all();
      menu->popup();
    });
    head->pack_end(*menuButton_, Gtk::PACK_SHRINK);
  }
  column->pack_start(*head, Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<ui::LinkifiedText>(
      comment.content(), ui::TextStyle{.size = 14}, [](const std::string& url) {
        app::openLink(url, app::LaunchMode::externalApplication);
      });
  text->set_xalign(0);
  text->get_style_context()->add_class("post-detail-text");
  column->pack_start(*text, Gtk::PACK_SHRINK);

  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const std::int64_t replies = comment.repliesNum();
  // No replies gives "回复"; 12 replies give "查看12条回复>".
  replies_ = Gtk::make_managed<Gtk::Button>(
      replies == 0 ? std::string("回复") : "查看" + std::to_string(replies) + "条回复>");
  replies_->set_relief(Gtk::RELIEF_NONE);
  replies_->get_style_context()->add_class("post-detail-count");
  // Reads the comment again from the state, so the choice follows the present reply count and not
  // the one on the label. With no replies the click aims the page's composer at this comment;
  // otherwise it opens the replies.
  replies_->signal_clicked().connect([this] {
    auto i = state_->commentIndex(commentId_);
    if (!i) return;
    const CommunityComment target = state_->comments[*i];
    if (target.repliesNum() == 0) {
      if (focusComposer_) focusComposer_();
      state_->setReplyTo(target);
      return;
    }
    if (auto& slot = postDetailSlots().openCommentReplies)
      slot(*this, target, state_->coverPostId());
  });
  foot->pack_start(*replies_, Gtk::PACK_SHRINK);
  coin_ = countButton(comment.isReward() ? "images/common/coin_on_small.png"
                                         : "images/common/coin_off_small.png",
                      comment.amountNum(), comment.isReward(), nullptr, "投币");
  // A comment already rewarded by the user gets a toast and no sheet.
  coin_->signal_clicked().connect([this] {
    auto i = state_->commentIndex(commentId_);
    if (!i) return;
    const CommunityComment target = state_->comments[*i];
    if (target.isReward()) {
      app::showToast("您已投币");
      return;
    }
    auto& slot = postDetailSlots().openCommentRewardSheet;
    if (!slot) return;
    // The sheet's callback holds the state weakly: if the page's state is gone when the amount
    // arrives, it is dropped. It carries the id and not the row, which may show another comment by
    // then.
    std::weak_ptr<PostDetailState> weak = state_;
    const std::int64_t id = target.id();
    slot(*this, target.postId(), id, target.senderId(), [weak, id](std::int64_t amount) {
      if (auto s = weak.lock()) s->rewardedComment(id, amount);
    });
  });
  foot->pack_end(*coin_, Gtk::PACK_SHRINK);
  like_ = countButton(comment.isLiked() ? "images/common/like_on.png" : "images/common/like_off.png",
                      comment.likeNum(), comment.isLiked(), &likeCount_, "点赞");
  like_->signal_clicked().connect([this] { state_->likeComment(commentId_); });
  foot->pack_end(*like_, Gtk::PACK_SHRINK);
  column->pack_start(*foot, Gtk::PACK_SHRINK);
  inner_.pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  std::vector<app::ContextMenuItem> items;
  // Without the right to delete, the region gets an empty list, which also clears the entries of a
  // comment bound before.
  if (rights) items.push_back(app::ContextMenuItem::entry(kCommentDeleteTitle));
  region_.setItems(std::move(items));
  // With 3 comments, index 2 is the last. A single comment is both first and last, so it gets both
  // classes.
  const bool last = index + 1 == static_cast<int>(state_->comments.size());
  divider_->set_visible(!last);
  // The rows together make one card.
  auto style = get_style_context();
  for (const auto& [cssClass, on] : {std::pair{"first", index == 0}, std::pair{"last", last}}) {
    if (on) {
      style->add_class(cssClass);
    } else {
      // Removes the class explicitly, as the row may have stood at the top or bottom in an earlier
      // bind.
      style->remove_class(cssClass);
    }
  }
  inner_.show_all();
}

void CommentRow::deleteComment() { state_->deleteComment(commentId_); }

// Passes the comment's text on as the report's subject, with line feeds turned into spaces in a
// local copy; the comment itself stays unchanged. Returns early if the comment is no longer in the
// state.
void CommentRow::reportComment() {
  auto i = state_->commentIndex(commentId_);
  if (!i) return;
  std::string subject = state_->comments[*i].content();
  for (char& c : subject) {
    if (c == '\n') c = ' ';
  }
  if (auto& slot = postDetailSlots().openReportDialog) slot(*this, subject, 2, commentId_);
}

}  // namespace community
