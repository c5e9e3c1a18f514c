/*
 * Draws one post from a shared PostDetailState and sends the user's actions back to it.
 * PostCard::refresh() compares the post with what was last built, rebuilds the header, author row
 * and body through build() when they differ, then has the action bar redraw its pictures and
 * counts. Clicks call the state directly, ask for a confirmation first, or open a dialog through a
 * hook from postDetailSlots(), which is skipped when it is not set. No click handler here redraws
 * the card: a changed post shows once refresh() is called.
 */
#include "features/community/views/post_card.h"

#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "features/chat/views/post_body.h"
#include "features/community/post_detail_slots.h"
#include "features/community/views/detail_parts.h"
#include "features/community/views/user_card.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"

namespace community {

namespace {

constexpr int kPostAvatarSize = 42;
constexpr int kPostIconSize = 20;
constexpr int kPostCardPadding = 20;
constexpr int kPostRowGap = 12;
constexpr int kShareIconSize = 48;
constexpr int kSharePanelWidth = 420;
constexpr int kBarIconSize = 22;
constexpr char kPostBackIcon[] = "images/remixIcon/arrow-left-line.svg";
constexpr char kPostMoreIcon[] = "images/remixIcon/more-line.svg";
constexpr char kPostVipBadge[] = "images/dashboard/vip_on.png";
constexpr char kPostAppLogo[] = "images/appIcon/icon_original.png";
constexpr char kBlockQuestion[] = "屏蔽后将隐藏该作者所有文章，是否屏蔽？";

Gtk::Label* postLabel(const std::string& text, const char* cssClass, bool selectable = false) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  if (selectable) {
    label->set_selectable(true);
    // set_selectable(true) also makes a label focusable, so focus is switched off after it; in the
    // other order the title could take the keyboard focus.
    label->set_can_focus(false);
  }
  return label;
}

Gtk::Button* iconButton(const std::string& asset, int size, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_tooltip_text(name);
  button->add(*tintedPicture(asset, size, ui::palette().textSecondary));
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace

// ---- action bar --------------------------------------------------------------------------

PostActionBar::PostActionBar(std::shared_ptr<PostDetailState> state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::move(state)) {
  // The order counts: entry() fills the button and label pointers, the handlers and the share
  // picture use them, and refresh() comes last because it reads the like, collect and reward
  // pointers.
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("post-detail-divider");
  pack_start(*line, Gtk::PACK_SHRINK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kPostRowGap);
  row->set_margin_top(6);
  like_ = entry(likeCount_);
  collect_ = entry(collectCount_);
  reward_ = entry(rewardCount_);
  Gtk::Label* shareLabel = nullptr;
  share_ = entry(shareLabel);
  shareLabel->set_text("分享");
  row->pack_start(*like_, Gtk::PACK_SHRINK);
  row->pack_start(*collect_, Gtk::PACK_SHRINK);
  row->pack_start(*reward_, Gtk::PACK_SHRINK);
  row->pack_end(*share_, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
  like_->signal_clicked().connect([this] { state_->likePost(); });
  collect_->signal_clicked().connect([this] { state_->collectPost(); });
  reward_->signal_clicked().connect([this] {
    if (state_->post.isReward()) {
      app::showToast("您已投币");
      return;
    }
    auto& slot = postDetailSlots().openPostRewardSheet;
    if (!slot) return;
    std::weak_ptr<PostDetailState> weak = state_;
    // The sheet may answer long after the click, so its callback holds the state weakly and drops
    // the amount if the state no longer exists. It does not touch the bar.
    slot(*this, state_->post.id(), state_->post.senderId(), [weak](std::int64_t amount) {
      if (auto s = weak.lock()) s->rewardedPost(amount);
    });
  });
  share_->signal_clicked().connect([this] { openSharePanel(); });
  auto* shareImage = assetPicture("images/common/share_off.png", kBarIconSize);
  // The share picture has no on and off form, so it is put in once here, above the label, and
  // refresh() leaves this column alone.
  static_cast<Gtk::Box*>(share_->get_child())->pack_start(*shareImage, Gtk::PACK_SHRINK);
  static_cast<Gtk::Box*>(share_->get_child())->reorder_child(*shareImage, 0);
  show_all();
  refresh();
}

// Makes a flat button holding a column and hands the count label back through the reference. The
// child must stay a Gtk::Box: the constructor and refresh() cast get_child() to one without a
// check.
Gtk::Button* PostActionBar::entry(Gtk::Label*& count) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  count = postLabel("", "post-detail-count");
  count->set_xalign(0.5);
  column->pack_end(*count, Gtk::PACK_SHRINK);
  button->add(*column);
  return button;
}

// Redraws the three counted entries, keeping buttons and labels and swapping the pictures. With
// isLiked() true and likeNum() 12, the like entry gets like_on_deep.png, the text 12 and the class
// "on"; after an unlike that leaves 11 it gets like_off_deep.png, 11 and loses the class.
void PostActionBar::refresh() {
  const CommunityPost& post = state_->post;
  struct Entry {
    Gtk::Button* button;
    Gtk::Label* count;
    bool on;
    const char* onImage;
    const char* offImage;
    std::int64_t number;
    const char* name;
  };
  const Entry entries[] = {
      {like_, likeCount_, post.isLiked(), "images/common/like_on_deep.png",
       "images/common/like_off_deep.png", post.likeNum(), "点赞"},
      {collect_, collectCount_, post.isCollected(), "images/common/star_on.png",
       "images/common/star_off.png", post.collectNum(), "收藏"},
      {reward_, rewardCount_, post.isReward(), "images/common/coin_on.png",
       "images/common/coin_off.png", post.amountNum(), "投币"},
  };
  for (const Entry& e : entries) {
    auto* column = static_cast<Gtk::Box*>(e.button->get_child());
    // get_children() returns a copy of the list, so the loop may remove as it goes. Without this
    // each refresh would add one more picture.
    for (Gtk::Widget* child : column->get_children()) {
      if (child != e.count) column->remove(*child);
    }
    auto* image = assetPicture(e.on ? e.onImage : e.offImage, kBarIconSize);
    column->pack_start(*image, Gtk::PACK_SHRINK);
    column->reorder_child(*image, 0);
    // The constructor's show_all() ran before this picture existed, so it must be shown on its
    // own.
    image->show();
    e.count->set_text(std::to_string(e.number));
    auto style = e.count->get_style_context();
    if (e.on) {
      style->add_class("on");
    } else {
      style->remove_class("on");
    }
    e.button->set_tooltip_text(e.name);
  }
  share_->set_tooltip_text("分享");
}

// The dialog works on its own copies of the link and the state, not on the bar. The bar keeps only
// a weak reference to the route, so sharePanel() gives null once that is gone.
void PostActionBar::openSharePanel() {
  const std::string link = postWebLink(state_->post.id());
  std::shared_ptr<PostDetailState> state = state_;
  sharePanel_ = ui::pushDialog(
      *this,
      [state, link](ui::DialogRoute& route) {
        auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kPostRowGap);
        panel->get_style_context()->add_class("share-panel");
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 30);
        row->set_halign(Gtk::ALIGN_CENTER);
        auto weak = route.weak_from_this();
        auto addEntry = [row](const char* image, const char* label, std::function<void()> tap) {
          auto* button = Gtk::make_managed<Gtk::Button>();
          button->set_relief(Gtk::RELIEF_NONE);
          button->set_tooltip_text(label);
          auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
          column->pack_start(*assetPicture(image, kShareIconSize), Gtk::PACK_SHRINK);
          column->pack_start(*postLabel(label, "post-detail-small"), Gtk::PACK_SHRINK);
          button->add(*column);
          button->signal_clicked().connect(std::move(tap));
          row->pack_start(*button, Gtk::PACK_SHRINK);
        };
        addEntry(kPostAppLogo, "栎桥", [state, weak, panel] {
          app::closeAllToasts();
          auto& slot = postDetailSlots().openForwardDialog;
          if (!slot) return;
          // The coroutine lambda captures nothing and takes the task and the route as parameters.
          // Parameters are stored in the coroutine's frame, while captures would live in the
          // lambda object, which ends with this click handler, possibly before the forward dialog
          // is answered. Only a true result closes the share panel; after false it stays open.
          auto forward = [](core::Task<bool> dialog,
                            std::weak_ptr<ui::DialogRoute> route) -> core::Task<void> {
            const bool sent = co_await std::move(dialog);
            if (auto r = route.lock(); sent && r) r->pop();
          };
          forward(slot(*panel, state->post.id()), weak).detach();
        });
        addEntry("images/common/qq.png", "QQ", [state] { state->copyShareText(); });
        addEntry("images/common/wechat.png", "微信", [state] { state->copyShareText(); });
        panel->pack_start(*row, Gtk::PACK_SHRINK);
        panel->pack_start(*postLabel("文章链接", "post-detail-heading"), Gtk::PACK_SHRINK);
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->set_text(link);
        field->set_editable(false);
        panel->pack_start(*field, Gtk::PACK_SHRINK);
        panel->show_all();
        return panel;
      },
      ui::ModalOptions{.maxWidth = kSharePanelWidth});
}

// ---- post card ---------------------------------------------------------------------------

PostCard::PostCard(core::Container& container, std::shared_ptr<PostDetailState> state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), state_(std::move(state)) {
  // bar_ has to exist before refresh(), which ends by calling it. builtId_ starts at -1, so this
  // first refresh() builds the content even for a post whose id is still 0.
  ensurePostDetailCss();
  get_style_context()->add_class("post-detail-card");
  content_.set_spacing(kPostRowGap);
  content_.set_margin_start(kPostCardPadding);
  content_.set_margin_end(kPostCardPadding);
  content_.set_margin_top(kPostCardPadding);
  pack_start(content_, Gtk::PACK_SHRINK);
  bar_ = Gtk::make_managed<PostActionBar>(state_);
  bar_->set_margin_start(kPostCardPadding);
  bar_->set_margin_end(kPostCardPadding);
  bar_->set_margin_bottom(8);
  bar_->set_margin_top(kPostRowGap);
  pack_start(*bar_, Gtk::PACK_SHRINK);
  refresh();
  show_all();
}

PostCard::~PostCard() = default;

void PostCard::refresh() {
  const CommunityPost& post = state_->post;
  // With the same id, content and type the built widgets stay, so a like that moves the count from
  // 4 to 5 costs only the bar's refresh. A new type alone rebuilds, because the body depends on
  // it.
  if (builtId_ != post.id() || builtContent_ != post.content() ||
      builtType_ != post.contentType())
    build();
  bar_->refresh();
}

void PostCard::build() {
  const CommunityPost& post = state_->post;
  builtId_ = post.id();
  builtContent_ = post.content();
  builtType_ = post.contentType();
  // Removing the managed children destroys them, so menuButton_ and body_ are stale from here
  // until they are set again below.
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = iconButton(kPostBackIcon, kPostIconSize, "返回");
  back->signal_clicked().connect([this] { state_->closeCover(); });
  header->pack_start(*back, Gtk::PACK_SHRINK);
  auto* title = postLabel(post.oneLineTitle(), "post-detail-title", true);
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(*header, Gtk::PACK_SHRINK);

  auto* author = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  const std::string senderId = post.senderId();
  auto* avatar = Gtk::make_managed<PressableAvatar>(
      post.senderAvatar(), kPostAvatarSize, [this, senderId](double x, double y) {
        showUserCard(container_, *this, x, y, senderId);
      });
  author->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (post.isVip()) nameRow->pack_start(*assetPicture(kPostVipBadge, 14), Gtk::PACK_SHRINK);
  nameRow->pack_start(*postLabel(post.senderNickname(), "post-detail-name"), Gtk::PACK_SHRINK);
  names->pack_start(*nameRow, Gtk::PACK_SHRINK);
  names->pack_start(*postLabel(post.createTimeText(), "post-detail-time"), Gtk::PACK_SHRINK);
  author->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  menuButton_ = iconButton(kPostMoreIcon, kPostIconSize, "更多");
  // The old popover belonged to the old menu button and went with it; without this reset
  // openMenu() would use a dead pointer.
  menu_ = nullptr;
  menuButton_->signal_clicked().connect([this] { openMenu(); });
  author->pack_end(*menuButton_, Gtk::PACK_SHRINK);
  content_.pack_start(*author, Gtk::PACK_SHRINK);

  chat::PostBodyOptions options;
  options.linkifyPlainText = true;
  options.textClass = "post-detail-text";
  // The two link callbacks differ in where a link opens: onLink asks for an external application,
  // richLink leaves the mode to openLink()'s default.
  options.onLink = [](const std::string& url) {
    app::openLink(url, app::LaunchMode::externalApplication);
  };
  options.richLink = [](const std::string& url) { app::openLink(url); };
  body_ = chat::buildPostBody(post.content(), static_cast<int>(post.contentType()), options);
  // A null body is allowed: the card then shows only the header, the author row and the bar, and
  // body() returns null.
  if (body_) content_.pack_start(*body_, Gtk::PACK_SHRINK);
  content_.show_all();
}

std::vector<Gtk::Button*> PostCard::openMenu() {
  std::vector<Gtk::Button*> buttons;
  // One popover per menu button; it goes with the button (GTK destroys it then).
  if (!menu_) menu_ = Gtk::make_managed<Gtk::Popover>(*menuButton_);
  // A popover holds a single child, so the last column is taken out first. The entries are asked
  // from the state anew on every opening.
  if (menu_->get_child()) menu_->remove();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const PostMenuEntry& entry : state_->menuEntries()) {
    auto* button = Gtk::make_managed<Gtk::Button>(entry.title);
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_style_context()->add_class("post-menu-entry");
    const PostMenuAction action = entry.action;
    button->signal_clicked().connect([this, action] {
      if (menu_) menu_->popdown();
      runMenuAction(action);
    });
    column->pack_start(*button, Gtk::PACK_SHRINK);
    buttons.push_back(button);
  }
  menu_->add(*column);
  column->show_all();
  menu_->popup();
  return buttons;
}

// Runs one menu choice. Delete, pin and block ask first, and their confirm callbacks own a share
// of the state, so a yes still reaches it after this card has been rebuilt. Move and report do
// nothing when their slot is not set.
void PostCard::runMenuAction(PostMenuAction action) {
  std::shared_ptr<PostDetailState> state = state_;
  const CommunityPost& post = state->post;
  switch (action) {
    case PostMenuAction::copy:
      state->copyContent();
      break;
    case PostMenuAction::edit:
      state->editPost();
      break;
    case PostMenuAction::remove:
      ui::ActionConfirmDialog::show(*this, "", "确认删除此文章",
                                    [state] { state->deletePost().detach(); });
      break;
    case PostMenuAction::move:
      if (auto& slot = postDetailSlots().openMovePostPicker) slot(*this, post.id(), state->isAdmin);
      break;
    case PostMenuAction::pin:
      ui::ActionConfirmDialog::show(*this, "", post.isSticky() ? "取消置顶此文章" : "确认置顶此文章",
                                    [state] { state->togglePin().detach(); });
      break;
    case PostMenuAction::report:
      if (auto& slot = postDetailSlots().openReportDialog)
        slot(*this, post.oneLineTitle(), 1, post.id());
      break;
    case PostMenuAction::block:
      ui::SimpleConfirmDialog::show(
          *this, kBlockQuestion, [state] { state->blockAuthor().detach(); }, [] {},
          ui::palette().surface);
      break;
  }
}

}  // namespace community
