/*
 * Shows the signed-in user's avatar in the rail and, on a press or key, a card with that user's
 * details in a layer over the window. The rail item follows the current user's record and starts a
 * chat information load when it shows one; the card reads that same information and rebuilds
 * itself when it changes. A static weak reference to the open layer is shared by the free
 * functions: it keeps a second card from opening and lets closeProfileCard() find the first. The
 * rail gets its item through a factory, so nothing is built at install time.
 */
#include "features/contacts/pages/own_profile_card.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <exception>
#include <utility>

#include "app/app_container.h"
#include "app/home/nav_rail.h"
#include "app/home/rail_icon.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/account/current_user.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/pointer_card_layer.h"
#include "features/chat/views/sender_card.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/image_viewer.h"

namespace contacts {

namespace {

constexpr int kProfileGap = 10;
constexpr int kProfileVipWidth = 23;
constexpr int kProfileVipHeight = 14;
constexpr double kOwnAvatarCorner = 8;

// A weak reference, so that this static does not keep a closed layer alive; once the layer is
// gone, lock() gives null.
std::weak_ptr<ui::DialogRoute>& openProfileEntry() {
  static std::weak_ptr<ui::DialogRoute> entry;
  return entry;
}

Gtk::Widget* profileDivider() {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_margin_top(kProfileGap);
  line->set_margin_bottom(kProfileGap);
  return line;
}

// A failed record counts as none, even if an earlier value is still in it. The result points into
// `value` and must not be used after that state is replaced.
const proto::User* shownOwnUser(const core::AsyncValue<proto::User>& value) {
  if (value.phase == core::AsyncPhase::error || !value.value) return nullptr;
  return &*value.value;
}

// Holds the record while it loads, so that a sign-out meanwhile cannot free it.
core::Task<void> loadOwnChatInfo(std::shared_ptr<chat::ChatInfoNotifier> notifier) {
  try {
    auto load = notifier->loadChatInfo(proto::CT_P2P);
    co_await std::move(load);
  } catch (...) {
    core::appLog("个人资料加载失败: " + core::describeError(std::current_exception()));
  }
}

// Awaited for its effect, the load; the record itself reaches showUser() through the listener, so
// the result is dropped.
core::Task<void> readOwnUser(core::Task<proto::User> read) {
  try {
    co_await std::move(read);
  } catch (...) {
    // The listener has seen the failure.
  }
}

}  // namespace

ProfileCard::ProfileCard(core::Container& container, std::string userId,
                         std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      userId_(std::move(userId)),
      close_(std::move(close)) {
  chat::ensureSenderCardCss();
  get_style_context()->add_class("sender-card");
  get_style_context()->add_class("profile-card");
  set_size_request(kProfileCardWidth, -1);
  // Listens before the first rebuild(), so that a card that starts as a skeleton is filled in when
  // the information arrives.
  infoSub_ = container_.get(chat::chatInfoProvider, userId_)->listen([this](const chat::ChatInfo&) {
    rebuild();
  });
  rebuild();
}

ProfileCard::~ProfileCard() = default;

// Throws away the whole content and builds it again from the current information. The member
// pointers are cleared with the children they pointed to; while the information loads they stay
// null, so avatar(), badgeShown() and medalsShown() report nothing.
void ProfileCard::rebuild() {
  ui::discardChildren(*this);
  avatar_ = nullptr;
  badge_ = nullptr;
  medals_ = nullptr;
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, userId_)->state();
  skeleton_ = info.loading;
  if (skeleton_) {
    chat::packSenderCardSkeleton(*this);
    show_all();
    return;
  }
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kProfileGap);
  avatar_ = Gtk::make_managed<ui::TapArea>([this] { onProfileAvatarTap(); }, "查看头像");
  avatar_->set_visible_window(false);
  avatar_->add(*ui::buildAvatar(info.avatarUrl, kOwnAvatarSize));
  // Keeps the avatar at the top of the row and not stretched to the height of the text column.
  avatar_->set_valign(Gtk::ALIGN_START);
  head->pack_start(*avatar_, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* name = chat::senderCardText(info.name, "sender-card-name");
  name->set_tooltip_text(info.name);
  first->pack_start(*name, Gtk::PACK_SHRINK);
  if (info.isVip == 1) {
    auto* badge = Gtk::make_managed<Gtk::Image>();
    // The icon is asked for at the display's scale factor, while the size request stays in logical
    // pixels. If no surface comes back, the image is empty but still takes 23 by 14 and keeps its
    // accessible name.
    if (auto surface = app::plainIcon(kProfileVipBadge, kProfileVipWidth, badge->get_scale_factor()))
      badge->set(surface);
    badge->set_size_request(kProfileVipWidth, kProfileVipHeight);
    badge->get_accessible()->set_name("会员");
    first->pack_start(*badge, Gtk::PACK_SHRINK);
    badge_ = badge;
  }
  column->pack_start(*first, Gtk::PACK_SHRINK);
  column->pack_start(*chat::senderCardText("ID：" + userId_, "sender-card-small"),
                     Gtk::PACK_SHRINK);
  head->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*head, Gtk::PACK_SHRINK);
  pack_start(*profileDivider(), Gtk::PACK_SHRINK);
  pack_start(*chat::buildUserStatRows(info), Gtk::PACK_SHRINK);
  pack_start(*profileDivider(), Gtk::PACK_SHRINK);
  // Both an absent and an empty medal list leave medals_ null, and no chips are packed.
  if (info.medals && !info.medals->empty()) {
    medals_ = chat::buildMedalChips(*info.medals);
    pack_start(*medals_, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start hidden, so the freshly made children need this after each rebuild.
  show_all();
}

void ProfileCard::onProfileAvatarTap() {
  // The URL is copied and the toplevel looked up before the card closes; afterwards the card may
  // have left the window, and the viewer needs both.
  const std::string url = container_.get(chat::chatInfoProvider, userId_)->state().avatarUrl;
  Gtk::Widget* top = get_toplevel();
  auto close = close_;  // hidden now, destroyed in a later loop turn
  if (close) close();
  // Forgetting the layer here makes profileCardEntry() answer null at once, whatever time the
  // layer itself takes to go.
  openProfileEntry().reset();
  if (top && !url.empty()) ui::showImageViewer(*top, url);
}

// Makes a bare event box act as a button: it takes focus, presses and keys, and tells assistive
// tools its role and name. The listener is in place before the load starts, so the load's outcome
// is not missed, and the closing showUser() draws a record that is already there.
OwnProfileCard::OwnProfileCard(core::Container& container) : container_(container) {
  // An event box without a visible window catches input but paints no background of its own over
  // the rail.
  set_visible_window(false);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  set_halign(Gtk::ALIGN_CENTER);
  set_tooltip_text(kOwnProfileTooltip);
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
  atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
  atk_object_set_name(accessible, kOwnProfileTooltip);
  auto holder = container_.get(account::currentUserProvider);
  userSub_ = holder->listen([this](const core::AsyncValue<proto::User>&) { showUser(); });
  // Loads the record when this session has none yet.
  tasks_.spawn(readOwnUser(holder->future()));
  showUser();
}

OwnProfileCard::~OwnProfileCard() = default;

const std::string& OwnProfileCard::userId() const {
  // Gives the returned reference something to point to while no user is shown. Otherwise it refers
  // to shownUserId_, which the next showUser() can change, so copy it to keep it.
  static const std::string none;
  return shownUserId_ ? *shownUserId_ : none;
}

// Brings the rail item in line with the current record. With no usable record or an empty id it
// removes the avatar and forgets the user, after which openCard() does nothing.
void OwnProfileCard::showUser() {
  const proto::User* user = shownOwnUser(container_.get(account::currentUserProvider)->state());
  if (!user || user->userid().empty()) {
    if (get_child()) ui::discardChildren(*this);
    shownUserId_.reset();
    shownAvatar_.clear();
    return;
  }
  // Comes before the early return below, so a changed record with the same picture still refreshes
  // the information the card shows.
  tasks_.spawn(loadOwnChatInfo(container_.get(chat::chatInfoProvider, user->userid())));
  // The same id and picture URL with a child in place need no redraw; this spares the avatar a
  // rebuild on each notification.
  if (shownUserId_ == user->userid() && shownAvatar_ == user->avatarurl() && get_child()) return;
  ui::discardChildren(*this);
  shownUserId_ = user->userid();
  shownAvatar_ = user->avatarurl();
  add(*ui::buildAvatarImage(shownAvatar_, kOwnAvatarSize, kOwnAvatarCorner));
  show_all();
}

void OwnProfileCard::openCard(double rootX, double rootY) {
  if (!shownUserId_) return;
  showProfileCard(container_, *this, *shownUserId_, rootX, rootY);
}

bool OwnProfileCard::on_button_press_event(GdkEventButton* event) {
  // GDK reports a double click as two plain presses and an extra GDK_2BUTTON_PRESS; the extra one
  // and other buttons are passed on unhandled.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  openCard(event->x_root, event->y_root);
  return true;
}

bool OwnProfileCard::on_key_press_event(GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
      event->keyval != GDK_KEY_space) {
    return false;
  }
  // The card opens at the avatar's lower right, as a press there would.
  int x = 0, y = 0;
  // Without a visible window of its own, the box has its allocation relative to the parent's
  // window, whose origin is in root coordinates. With the origin at (100, 50) and a 42 by 42
  // allocation at (10, 8), the card opens at (152, 100).
  if (auto window = get_window()) window->get_origin(x, y);
  const Gtk::Allocation a = get_allocation();
  openCard(x + a.get_x() + a.get_width(), y + a.get_y() + a.get_height());
  return true;
}

void showProfileCard(core::Container& container, Gtk::Widget& context, const std::string& userId,
                     double rootX, double rootY) {
  // One card at a time: while a layer is open, a further call is ignored, also for another user.
  if (userId.empty() || profileCardEntry()) return;
  auto route = chat::showPointerCardLayer(
      context, rootX, rootY, /*openLeft=*/false, kProfileCardWidth,
      [&container, userId](std::function<void()> close) -> Gtk::Widget* {
        return Gtk::make_managed<ProfileCard>(container, userId, std::move(close));
      });
  openProfileEntry() = route;
}

std::shared_ptr<ui::DialogRoute> profileCardEntry() {
  auto route = openProfileEntry().lock();
  // A layer that has closed can still be alive for a while, so a successful lock() is not enough.
  return route && route->isOpen() ? route : nullptr;
}

void closeProfileCard() {
  if (auto route = openProfileEntry().lock()) route->pop();
  openProfileEntry().reset();
}

void installOwnProfileCard() {
  // The app container is fetched when the factory runs, not when it is installed.
  app::setOwnProfileCardFactory([]() -> Gtk::Widget* {
    return new OwnProfileCard(app::appContainer());
  });
}

}  // namespace contacts
