/*
 * Builds a floating profile card and pushes it as a full-window dialog at the point that was
 * pressed. showUserCard starts a detached load of the profile, then its builder places a UserCard
 * on a transparent layer. The card listens to the same chat info and redraws itself whole on a
 * change: placeholder blocks while the info is loading, the profile after that. A profile rebuild
 * also stores the avatar address and the address book answer in members, which openAvatar and
 * runAction read later. Detached work can outlast the card, so the container passed in must
 * outlive both.
 */
#include "features/community/views/user_card.h"

#include <gtkmm/fixed.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "app/toast/toast.h"
#include "app/nav/nav_state.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/community/views/detail_parts.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/image_viewer.h"
#include "core/text/json_text.h"

namespace community {

namespace {

constexpr int kCardAvatarSize = 42;
// With the 42 pixel avatar and the 10 pixel gap before it, the column brings the head row to 277
// pixels, inside the card's 320.
constexpr int kCardColumnWidth = 225;
constexpr int kCardActionSize = 18;
constexpr int kCardLabelWidth = 80;
constexpr int kCardGap = 10;
constexpr int kCardSkeletonGap = 15;
constexpr int kCardChipSpacing = 6;
constexpr int kCardChipLineSpacing = 4;
constexpr char kCardChatIcon[] = "images/remixIcon/chat-1-line.svg";
constexpr char kCardAddIcon[] = "images/remixIcon/add-line.svg";
constexpr char kCardVipBadge[] = "images/dashboard/vip_on.png";
// Until the profile is laid out, the card counts at about this height for its placement.
constexpr int kCardEstimatedHeight = 290;

// A placeholder block of the skeleton. Start alignment keeps it at its requested width where a
// vertical box would stretch it. The round variant is told apart by its widget name, which a style
// sheet matches as an id.
Gtk::Widget* cardBone(int width, int height, bool round = false) {
  auto* bone = Gtk::make_managed<Gtk::Box>();
  bone->get_style_context()->add_class("user-card-bone");
  bone->set_size_request(width, height);
  bone->set_halign(Gtk::ALIGN_START);
  if (round) bone->set_name("user-card-bone-round");
  return bone;
}

// Selectable but kept out of keyboard focus, because GTK selects the whole text of a selectable
// label when focus reaches it. Ellipsizing lets a long value be cut to the room it gets instead of
// forcing a larger minimum width.
Gtk::Label* cardText(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_selectable(true);
  label->set_can_focus(false);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::Widget* cardDivider() {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_margin_top(kCardGap);
  line->set_margin_bottom(kCardGap);
  return line;
}

// Sends the request and reports the outcome as a toast. Code 1 means accepted; an answer without a
// code counts as 0 and takes the other branch, which shows a non-empty msg and is otherwise
// silent. The user id is taken by value because the task is detached and the card may be gone
// before the answer arrives.
core::Task<void> cardFriendApply(core::Container& container, std::string userId) {
  auto request = contacts::sendFriendApply(userId, proto::CT_P2P, "");
  const std::string body = co_await std::move(request);
  const nlohmann::json doc = core::parseJson(body);
  const std::int64_t code = core::answerCode(doc).value_or(0);
  if (code == 1) {
    app::showToast("申请成功");
    contacts::invalidateAddressBookHolders(container);
  } else if (doc.is_object() && doc.value("msg", std::string()).size() > 0) {
    app::showToast(doc.value("msg", std::string()));
  }
}

// Keeps the notifier's shared pointer in the coroutine frame, so the notifier lives until the
// detached load ends even if nothing else holds it.
core::Task<void> cardLoadUser(std::shared_ptr<chat::ChatInfoNotifier> notifier) {
  auto load = notifier->loadChatInfo(proto::CT_P2P);
  co_await std::move(load);
}

}  // namespace

// The axes are corrected separately: x flips to the other side of the press, y slides up just
// enough. In a 1000 by 800 window a press at (900, 600) with height 290 gives 1220 > 1000, so x
// becomes 580, and 890 > 800, so y becomes 510. In a window 400 wide, x = 200 would flip to -120
// and is held at 0.
CardOrigin userCardOrigin(int x, int y, int windowWidth, int windowHeight, int cardHeight) {
  CardOrigin out{x, y};
  if (x + kUserCardWidth > windowWidth) out.x = std::max(0, x - kUserCardWidth);
  if (out.y + cardHeight > windowHeight) out.y = std::max(0, windowHeight - cardHeight);
  return out;
}

UserCard::UserCard(core::Container& container, std::string userId, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      userId_(std::move(userId)),
      close_(std::move(close)) {
  ensurePostDetailCss();
  get_style_context()->add_class("user-card");
  set_size_request(kUserCardWidth, -1);
  auto notifier = container_.get(chat::chatInfoProvider, userId_);
  // The callback captures this, so the subscription is a member and lasts no longer than the card.
  info_ = notifier->listen([this](const chat::ChatInfo&) { rebuild(); });
  // The profile may already be there from an earlier load, so the first drawing does not wait for
  // a change.
  rebuild();
}

UserCard::~UserCard() = default;

// Discards all children and builds anew from the current info, so no widget has to be kept in step
// with the state. The children are managed, so taking them out of the box frees them; a pointer to
// one must not be kept across a rebuild.
void UserCard::rebuild() {
  for (Gtk::Widget* child : get_children()) remove(*child);
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, userId_)->state();
  // While loading, the method returns before avatarUrl_ and inBook_ are written, so they keep
  // their earlier values, which are empty and false on a new card.
  skeleton_ = info.loading;
  if (skeleton_) {
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardGap);
    head->pack_start(*cardBone(kCardAvatarSize, kCardAvatarSize, true), Gtk::PACK_SHRINK);
    auto* bars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    bars->pack_start(*cardBone(100, 14), Gtk::PACK_SHRINK);
    bars->pack_start(*cardBone(150, 12), Gtk::PACK_SHRINK);
    head->pack_start(*bars, Gtk::PACK_SHRINK);
    pack_start(*head, Gtk::PACK_SHRINK);
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    line->set_margin_top(kCardSkeletonGap);
    line->set_margin_bottom(kCardSkeletonGap);
    pack_start(*line, Gtk::PACK_SHRINK);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    rows->pack_start(*cardBone(80, 12), Gtk::PACK_SHRINK);
    rows->pack_start(*cardBone(60, 12), Gtk::PACK_SHRINK);
    pack_start(*rows, Gtk::PACK_SHRINK);
    show_all();
    return;
  }
  avatarUrl_ = info.avatarUrl;
  // Read once per rebuild and kept, so that the icon shown and the work runAction does agree even
  // if the address book changes in between.
  inBook_ = contacts::isInAddressBook(container_, userId_);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardGap);
  auto* avatar = Gtk::make_managed<ui::TapArea>([this] { openAvatar(); }, "头像");
  avatar->add(*ui::buildAvatar(info.avatarUrl, kCardAvatarSize));
  avatar->set_valign(Gtk::ALIGN_START);
  head->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_size_request(kCardColumnWidth, -1);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* name = cardText(info.remarkName.empty() ? info.name : info.remarkName, "post-detail-name");
  name->set_max_width_chars(12);  // about 160 pixels
  name->set_size_request(-1, -1);
  // The label may be cut, but get_text still returns the full name.
  name->set_tooltip_text(name->get_text());
  first->pack_start(*name, Gtk::PACK_SHRINK);
  if (info.isVip == 1) first->pack_start(*assetPicture(kCardVipBadge, 14), Gtk::PACK_SHRINK);
  const char* actionName = inBook_ ? "发消息" : "加好友";
  auto* action = Gtk::make_managed<ui::TapArea>([this] { runAction(); }, actionName);
  action->set_tooltip_text(actionName);
  action->add(*tintedPicture(inBook_ ? kCardChatIcon : kCardAddIcon, kCardActionSize,
                             ui::palette().accent));
  first->pack_end(*action, Gtk::PACK_SHRINK);
  column->pack_start(*first, Gtk::PACK_SHRINK);
  column->pack_start(*cardText("ID：" + userId_, "post-detail-small"), Gtk::PACK_SHRINK);
  head->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*head, Gtk::PACK_SHRINK);
  pack_start(*cardDivider(), Gtk::PACK_SHRINK);

  // A missing registration time keeps its row, with a blank value.
  const std::pair<const char*, std::string> rows[] = {
      {"在线天数", std::to_string(info.onLineDay)},
      {"连续在线", std::to_string(info.continuousOnLineDay)},
      {"注册时间", info.registerTimeText.value_or("")},
      {"IP归属地", info.country}};
  for (const auto& [label, value] : rows) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    auto* key = cardText(label, "post-detail-time");
    // A shared minimum width makes the values start at the same left edge as long as the labels
    // fit in it.
    key->set_size_request(kCardLabelWidth, -1);
    row->pack_start(*key, Gtk::PACK_SHRINK);
    row->pack_start(*cardText(value, "post-detail-time"), Gtk::PACK_EXPAND_WIDGET);
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  pack_start(*cardDivider(), Gtk::PACK_SHRINK);
  if (info.medals && !info.medals->empty()) {
    auto* chips = Gtk::make_managed<Gtk::FlowBox>();
    chips->set_selection_mode(Gtk::SELECTION_NONE);
    chips->set_column_spacing(kCardChipSpacing);
    chips->set_row_spacing(kCardChipLineSpacing);
    chips->set_homogeneous(false);
    for (const proto::Medal& medal : *info.medals) {
      auto* chip = Gtk::make_managed<Gtk::Label>(medal.name());
      chip->get_style_context()->add_class("user-card-medal");
      chips->add(*chip);
    }
    pack_start(*chips, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, so new children need this after every rebuild.
  show_all();
}

// The window, the address and the callback are copied to locals first, since closing may destroy
// the card and its members. The viewer then opens over the window, not over the card. With an
// empty address the card just closes.
void UserCard::openAvatar() {
  app::closeAllToasts();
  Gtk::Widget* top = get_toplevel();
  const std::string url = avatarUrl_;
  auto close = close_;
  if (close) close();
  if (top && !url.empty()) ui::showImageViewer(*top, url);
}

// A friend request leaves the card open, while opening the chat closes it. That close comes last,
// so nothing touches the card's members after it.
void UserCard::runAction() {
  if (!inBook_) {
    cardFriendApply(container_, userId_).detach();
    return;
  }
  container_.get(app::homeCoverProvider)->set(app::HomeCover::none);
  auto chats = container_.get(conversations::currentChatProvider);
  chats->openChatById(userId_).detach();
  app::closeAllToasts();
  if (close_) close_();
}

// Returns null for an empty id, so callers must check the result. The load starts before the card
// exists; if it ends first, the card's own first rebuild picks up the result.
std::shared_ptr<ui::DialogRoute> showUserCard(core::Container& container, Gtk::Widget& context,
                                              double x, double y, const std::string& userId) {
  if (userId.empty()) return nullptr;
  cardLoadUser(container.get(chat::chatInfoProvider, userId)).detach();
  Gtk::Widget* top = context.get_toplevel();
  // The size is taken at the press and not followed later. Without a toplevel, the card's own size
  // stands in for the window, so a small press position ends up at the top-left corner.
  const int width = top ? top->get_allocated_width() : kUserCardWidth;
  const int height = top ? top->get_allocated_height() : kCardEstimatedHeight;
  return ui::pushDialog(
      context,
      [&container, userId, x, y, width, height](ui::DialogRoute& route) {
        // The transparent layer over the whole window; a click on it (not on the card)
        // removes the card.
        auto* layer = Gtk::make_managed<Gtk::EventBox>();
        layer->set_visible_window(false);
        auto* fixed = Gtk::make_managed<Gtk::Fixed>();
        // Weak, so that the widgets do not keep their own route alive; a close after the route has
        // gone does nothing.
        auto weak = route.weak_from_this();
        auto* card = Gtk::make_managed<UserCard>(container, userId, [weak] {
          if (auto r = weak.lock()) r->pop();
        });
        auto* cardBox = Gtk::make_managed<Gtk::EventBox>();
        // No window of its own, so the card's shadow is not clipped.
        cardBox->set_visible_window(false);
        cardBox->add(*card);
        // Clicks inside the card stay there.
        cardBox->signal_button_press_event().connect([](GdkEventButton*) { return true; });
        // The real height is unknown before layout, so the estimate decides whether the card moves
        // up.
        const CardOrigin at = userCardOrigin(static_cast<int>(x), static_cast<int>(y), width,
                                             height, kCardEstimatedHeight);
        fixed->put(*cardBox, at.x, at.y);
        cardBox->set_size_request(std::min(kUserCardWidth, std::max(0, width - at.x)), -1);
        layer->add(*fixed);
        layer->signal_button_press_event().connect([weak](GdkEventButton*) {
          if (auto r = weak.lock()) r->pop();
          return true;
        });
        layer->show_all();
        return layer;
      },
      ui::ModalOptions{.barrierDismissible = true, .barrierColor = 0x00000000, .fullWindow = true});
}

}  // namespace community
