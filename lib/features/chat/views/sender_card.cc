/*
 * Shows a card about a message's sender at the pointer and runs its actions: opening the chat,
 * asking for contact, viewing the avatar, opening a board. showSenderCard allows one open card at
 * a time, remembered by a weak route. SenderCard listens to the sender's record, and for a user
 * also to their boards, starts a load and rebuilds all its children when something changes. The
 * actions that close the card take what they still need out of its members first, because closing
 * destroys it.
 */
#include "features/chat/views/sender_card.h"

#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "app/app_container.h"
#include "app/home/rail_icon.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_page_actions.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/views/pointer_card_layer.h"
#include "features/chat/views/row_slots.h"
#include "ui/theme/palette.h"
#include "features/contacts/address_book_cache.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/image_viewer.h"

namespace chat {

namespace {

constexpr int kCardAvatar = 42;
constexpr int kCardColumn = 225;
constexpr int kCardNameMaxChars = 12;  // about 160 pixels at 14
constexpr int kCardIcon = 18;
constexpr int kCardVipWidth = 23;
constexpr int kCardVipHeight = 14;
constexpr int kCardRowLabel = 80;
constexpr int kCardGapPx = 10;
constexpr int kCardChipGap = 6;
constexpr std::int64_t kCardApplyOk = 1;
constexpr char kCardChatIcon[] = "images/remixIcon/chat-1-line.svg";
constexpr char kCardAddIcon[] = "images/remixIcon/add-line.svg";
constexpr char kCardVip[] = "images/dashboard/vip_on.png";

std::weak_ptr<ui::DialogRoute>& openCardEntry() {
  // Weak, so this entry does not keep a closed card's route alive.
  static std::weak_ptr<ui::DialogRoute> entry;
  return entry;
}

std::string senderCardCss(const ui::AppPalette&) {
  return R"(
.sender-card { background-color: @cardBackground; border-radius: 5px; padding: 20px;
  box-shadow: 0 2px 8px rgba(0,0,0,0.45); }
.sender-card-name { font-size: 14px; font-weight: 500; color: @textPrimary; }
.sender-card-small { font-size: 12px; color: @textSecondary; }
.sender-card-row { font-size: 14px; color: @textSecondary; }
.sender-card-failed { font-size: 13px; color: @textSecondary; }
.sender-card-bone { background-color: @progressTrack; border-radius: 3px; }
.sender-card-bone.round { border-radius: 21px; }
.sender-card-medal { font-size: 12px; color: @cardBackground; background-color: #EF4444;
  border-radius: 4px; padding: 1px 6px; }
.sender-card-board { font-size: 12px; color: @surface; background-color: @accent;
  border: 1px solid @accent; border-radius: 4px; padding: 1px 6px; }
)";
}

Gtk::Widget* cardBone(int width, int height, bool round = false) {
  auto* bone = Gtk::make_managed<Gtk::Box>();
  bone->get_style_context()->add_class("sender-card-bone");
  // The sheet's 21px radius is half of kCardAvatar, which makes the 42-pixel bone a circle; change
  // the two together.
  if (round) bone->get_style_context()->add_class("round");
  bone->set_size_request(width, height);
  // Keeps the bone at its requested width; a vertical box would otherwise stretch it.
  bone->set_halign(Gtk::ALIGN_START);
  return bone;
}

Gtk::Label* cardText(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_selectable(true);
  // A selectable label takes keyboard focus by default, and GTK may then select its whole text.
  label->set_can_focus(false);
  // Long text is cut with an ellipsis instead of widening the card.
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::Widget* cardDivider(int below) {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_margin_top(kCardGapPx);
  line->set_margin_bottom(below);
  return line;
}

Gtk::Image* cardIcon(const std::string& asset, int width, int height, ui::Argb tint, bool tinted) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  const int scale = image->get_scale_factor();
  auto surface = tinted ? app::tintedIcon(asset, width, tint, scale) : app::plainIcon(asset, width, scale);
  // An icon that could not be made leaves the image blank, while the size request below still
  // holds its place.
  if (surface) image->set(surface);
  image->set_size_request(width, height);
  return image;
}

Gtk::FlowBox* chipLine() {
  auto* chips = Gtk::make_managed<Gtk::FlowBox>();
  chips->set_selection_mode(Gtk::SELECTION_NONE);
  chips->set_column_spacing(kCardChipGap);
  chips->set_row_spacing(kCardChipGap);
  chips->set_homogeneous(false);
  // GtkFlowBox stops at 7 children per line unless told otherwise.
  chips->set_max_children_per_line(20);
  chips->set_min_children_per_line(1);
  // The whole width, so that as many chips as fit share a line.
  chips->set_halign(Gtk::ALIGN_FILL);
  chips->set_hexpand(true);
  return chips;
}

bool bookHolds(core::Container& container, const std::string& id) {
  const auto& entries = container.get(contacts::addressBookProvider)->state().value;
  if (!entries) return false;  // no value yet counts as empty
  return std::any_of(entries->begin(), entries->end(),
                     [&](const proto::AddressBookInfo& entry) { return entry.id() == id; });
}

// Not waited for: a request that fails without an answer shows nothing.
core::Task<void> applyFromCard(core::Container& container, std::string senderId,
                               proto::ChatType chatType) {
  // The ID is taken by value because this runs on after the card may have closed; the container is
  // a reference and has to outlive the request.
  std::string body;
  try {
    auto request = contacts::sendFriendApply(std::move(senderId), chatType, std::string());
    body = co_await std::move(request);
  } catch (...) {
    core::appLog("好友申请失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  const nlohmann::json doc = core::parseJson(body);
  // An answer that is not a JSON object ends here without a message.
  if (!doc.is_object()) co_return;
  const auto code = doc.find("code");
  // The type is tested before the value is read, since get would throw on a code that is not a
  // number.
  if (code != doc.end() && code->is_number_integer() && code->get<std::int64_t>() == kCardApplyOk) {
    // Shown before the reload is awaited, so the user does not wait for the address book to see
    // the result.
    app::showToast(kSenderCardApplied);
    contacts::invalidateAddressBookHolders(container);
    auto reload = contacts::reloadAddressBookCache();
    co_await std::move(reload);
    co_return;
  }
  // Any other code counts as a refusal: the answer's own message is shown when it is a non-empty
  // string, otherwise nothing.
  const auto msg = doc.find("msg");
  if (msg != doc.end() && msg->is_string() && !msg->get<std::string>().empty())
    app::showToast(msg->get<std::string>());
}

// Holds the record while it loads, so a sign-out meanwhile cannot free it; tells the card
// how it went while the card is there.
core::Task<void> loadForCard(std::shared_ptr<ChatInfoNotifier> notifier, bool user,
                             std::weak_ptr<bool> alive, std::function<void(bool failed)> done) {
  bool threw = false;
  try {
    if (user) {
      auto load = notifier->loadUserChatInfo();
      co_await std::move(load);
    } else {
      auto load = notifier->loadBotChatInfoAndWait();
      co_await std::move(load);
    }
  } catch (...) {
    // No return here: the card still has to hear of the failure so that it can replace its
    // skeleton.
    threw = true;
    core::appLog("发送者信息加载失败: " + core::describeError(std::current_exception()));
  }
  // Has to come after the wait and before done, because done works on the card by a bare pointer.
  if (alive.expired()) co_return;
  // A refused answer publishes nothing either: still loading means nothing came.
  done(threw || notifier->state().loading);
}

}  // namespace

void ensureSenderCardCss() { ui::ensureKitCss("chat-sender-card", senderCardCss); }

Gtk::Label* senderCardText(const std::string& text, const char* cssClass) {
  return cardText(text, cssClass);
}

void packSenderCardSkeleton(Gtk::Box& card) {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardGapPx);
  head->pack_start(*cardBone(kCardAvatar, kCardAvatar, true), Gtk::PACK_SHRINK);
  auto* bars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  bars->set_valign(Gtk::ALIGN_CENTER);
  bars->pack_start(*cardBone(100, 14), Gtk::PACK_SHRINK);
  bars->pack_start(*cardBone(150, 12), Gtk::PACK_SHRINK);
  head->pack_start(*bars, Gtk::PACK_SHRINK);
  card.pack_start(*head, Gtk::PACK_SHRINK);
  card.pack_start(*cardDivider(kCardGapPx), Gtk::PACK_SHRINK);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  rows->pack_start(*cardBone(80, 12), Gtk::PACK_SHRINK);
  rows->pack_start(*cardBone(60, 12), Gtk::PACK_SHRINK);
  card.pack_start(*rows, Gtk::PACK_SHRINK);
}

Gtk::Widget* buildUserStatRows(const ChatInfo& info) {
  const std::pair<const char*, std::string> rows[] = {
      {"在线天数", std::to_string(info.onLineDay)},
      {"连续在线", std::to_string(info.continuousOnLineDay)},
      {"注册时间", info.registerTimeText.value_or("")},
      {"IP归属地", info.country}};
  auto* table = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // Every row is kept even when its value is empty, such as a missing registration time, so the
  // table always has the same four lines.
  for (const auto& [label, value] : rows) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    auto* key = cardText(label, "sender-card-row");
    // The fixed label width lines the values up in a column; -1 leaves the height natural.
    key->set_size_request(kCardRowLabel, -1);
    row->pack_start(*key, Gtk::PACK_SHRINK);
    row->pack_start(*cardText(value, "sender-card-row"), Gtk::PACK_EXPAND_WIDGET);
    table->pack_start(*row, Gtk::PACK_SHRINK);
  }
  return table;
}

SenderCardSlots& senderCardSlots() {
  // Made on the first call and shared from then on; its functions are empty until someone fills
  // them.
  static SenderCardSlots slots;
  return slots;
}

void clearMentionCandidates(core::Container& container) {
  if (auto& clear = senderCardSlots().clearMentionCandidates) clear(container);
}

void clearInstructionCandidates(core::Container& container) {
  if (auto& clear = senderCardSlots().clearInstructionCandidates) clear(container);
}

Gtk::Widget* buildMedalChips(const std::vector<proto::Medal>& medals) {
  Gtk::FlowBox* chips = chipLine();
  for (const proto::Medal& medal : medals) {
    auto* chip = Gtk::make_managed<Gtk::Label>(medal.name());
    chip->get_style_context()->add_class("sender-card-medal");
    chip->set_halign(Gtk::ALIGN_START);
    chips->add(*chip);
  }
  return chips;
}

Gtk::Widget* buildBoardChips(const std::vector<CreatedBoard>& boards,
                             std::function<void(std::int64_t boardId)> onTap) {
  Gtk::FlowBox* chips = chipLine();
  for (const CreatedBoard& board : boards) {
    auto* label = Gtk::make_managed<Gtk::Label>(board.name);
    label->get_style_context()->add_class("sender-card-board");
    // The callback and the ID are copied into each chip, so a tap does not depend on the vector
    // passed in here.
    auto* tap = Gtk::make_managed<ui::TapArea>([onTap, id = board.id] { if (onTap) onTap(id); },
                                               board.name);
    tap->set_visible_window(false);
    tap->set_halign(Gtk::ALIGN_START);
    tap->add(*label);
    chips->add(*tap);
  }
  return chips;
}

SenderCard::SenderCard(core::Container& container, std::string senderId,
                       proto::SenderType senderType, bool contact, std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      senderId_(std::move(senderId)),
      senderType_(senderType),
      contact_(contact),
      close_(std::move(close)) {
  ensureSenderCardCss();
  get_style_context()->add_class("sender-card");
  set_size_request(kSenderCardWidth, -1);
  // Listening starts before the load does, so a change published while it is starting is not
  // missed.
  infoSub_ = container_.get(chatInfoProvider, senderId_)->listen([this](const ChatInfo&) {
    rebuild();
  });
  if (userSender()) {
    auto boards = container_.get(userBoardsProvider, senderId_);
    boardsSub_ = boards->listen([this](const UserBoards&) { rebuild(); });
    // Called after listen for the same reason: the boards' arrival has to reach the listener.
    boards->ensureLoaded();
  }
  startLoad();
  // Fills the card at once, with the record if one is already there, else with the skeleton.
  rebuild();
}

SenderCard::~SenderCard() = default;

void SenderCard::startLoad() {
  // Expires with the card, which tells loadForCard not to call back. The card is not kept open by
  // its own load.
  std::weak_ptr<bool> alive = alive_;
  loadForCard(container_.get(chatInfoProvider, senderId_), userSender(), alive,
              [this](bool failed) {
                // New data redraws the card through infoSub_, so a rebuild is needed here only
                // when the failed flag changes.
                if (failed == failed_) return;
                failed_ = failed;
                rebuild();
              })
      .detach();
}

void SenderCard::rebuild() {
  ++builds_;
  ui::discardChildren(*this);
  // Both pointed at children that were just discarded; on the early returns below they stay null.
  action_ = nullptr;
  avatar_ = nullptr;
  const ChatInfo& info = container_.get(chatInfoProvider, senderId_)->state();
  // Three cases: loading and not failed gives the skeleton, loading and failed the failure line,
  // and a record that is there gives the full card even if a later load failed.
  skeleton_ = info.loading && !failed_;
  if (info.loading && failed_) {
    auto* line = cardText(kSenderCardFailed, "sender-card-failed");
    line->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*line, Gtk::PACK_SHRINK);
    show_all();
    return;
  }
  if (skeleton_) {
    packSenderCardSkeleton(*this);
    // Widgets start hidden in GTK 3, so each way out of this method has to show the new children.
    show_all();
    return;
  }

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardGapPx);
  avatar_ = Gtk::make_managed<ui::TapArea>([this] { onSenderCardAvatarTap(); }, "查看头像");
  avatar_->set_visible_window(false);
  avatar_->add(*ui::buildAvatar(info.avatarUrl, kCardAvatar));
  avatar_->set_valign(Gtk::ALIGN_START);
  head->pack_start(*avatar_, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_size_request(kCardColumn, -1);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // The remark name takes precedence; the sender's own name is used when there is none.
  auto* name = cardText(info.remarkName.empty() ? info.name : info.remarkName, "sender-card-name");
  name->set_max_width_chars(kCardNameMaxChars);
  // The label may be cut at 12 characters, so the tooltip carries the full name.
  name->set_tooltip_text(name->get_text());
  first->pack_start(*name, Gtk::PACK_SHRINK);
  if (info.isVip == 1) {
    // The tint of 0 has no effect, since the last argument selects the untinted icon.
    first->pack_start(*cardIcon(kCardVip, kCardVipWidth, kCardVipHeight, 0, false), Gtk::PACK_SHRINK);
  }
  // Other sender types get no action, so action_ stays null for them.
  if (senderType_ == proto::SENDER_TYPE_USER || senderType_ == proto::SENDER_TYPE_BOT) {
    const char* actionName = contact_ ? kSenderCardChatName : kSenderCardAddName;
    action_ = Gtk::make_managed<ui::TapArea>([this] { onSenderCardAction(); }, actionName);
    action_->set_visible_window(false);
    action_->set_tooltip_text(actionName);
    action_->add(*cardIcon(contact_ ? kCardChatIcon : kCardAddIcon, kCardIcon, kCardIcon,
                           ui::palette().accent, true));
    action_->set_valign(Gtk::ALIGN_CENTER);
    // Packed from the end, which keeps the action at the right edge however short the name is.
    first->pack_end(*action_, Gtk::PACK_SHRINK);
  }
  column->pack_start(*first, Gtk::PACK_SHRINK);
  column->pack_start(*cardText("ID：" + info.chatId + (info.isStop != 0 ? kSenderCardStopped : ""),
                               "sender-card-small"),
                     Gtk::PACK_SHRINK);
  if (!info.introduction.empty()) {
    auto* intro = cardText(info.introduction, "sender-card-small");
    intro->set_line_wrap(true);
    intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    intro->set_lines(2);
    // Asks for almost no natural width, so a long introduction does not widen the card; hexpand
    // gives it the column's width, where it wraps to two lines and ends in an ellipsis.
    intro->set_max_width_chars(1);
    intro->set_hexpand(true);
    column->pack_start(*intro, Gtk::PACK_SHRINK);
  }
  head->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*head, Gtk::PACK_SHRINK);

  if (userSender()) {
    pack_start(*cardDivider(kCardGapPx), Gtk::PACK_SHRINK);
    pack_start(*buildUserStatRows(info), Gtk::PACK_SHRINK);
  }
  // A user's card has a second divider here, below the figures. For others it is the only one and
  // has no gap beneath it.
  pack_start(*cardDivider(userSender() ? kCardGapPx : 0), Gtk::PACK_SHRINK);
  if (info.medals && !info.medals->empty()) {
    Gtk::Widget* medals = buildMedalChips(*info.medals);
    medals->set_margin_bottom(kCardGapPx);
    pack_start(*medals, Gtk::PACK_SHRINK);
  }
  if (userSender()) {
    const UserBoards& boards = container_.get(userBoardsProvider, senderId_)->state();
    // The heading appears only together with chips; boards that arrive later bring it in through
    // boardsSub_.
    if (boards.loaded && !boards.boards.empty()) {
      pack_start(*cardText(kSenderCardBoardsLabel, "sender-card-row"), Gtk::PACK_SHRINK);
      Gtk::Widget* chips =
          buildBoardChips(boards.boards, [this](std::int64_t id) { openBoard(id); });
      chips->set_margin_top(6);
      pack_start(*chips, Gtk::PACK_SHRINK);
    }
  }
  show_all();
}

void SenderCard::onSenderCardAction() {
  // The action exists only for users and bots, so a sender that is not a user is taken as a bot.
  const proto::ChatType chatType = userSender() ? proto::CT_P2P : proto::CT_BOT;
  core::Container& container = container_;
  if (!contact_) {
    // The card stays open: the request runs detached with its own copy of the ID and reports by
    // toast.
    applyFromCard(container, senderId_, chatType).detach();
    return;
  }
  const std::string senderId = senderId_;
  // Worked out now because it is read after closeSenderCard(), when the members are gone. The
  // local container reference serves the same purpose.
  const bool bot = !userSender();
  // Candidates and the selected instruction are cleared before the chat is switched, so they do
  // not carry over into the new one.
  clearInstructionCandidates(container);
  clearMentionCandidates(container);
  if (auto& reset = senderCardSlots().resetSelectedInstruction) reset(container);
  container.get(conversations::currentChatProvider)->openChatById(senderId).detach();
  app::closeAllToasts();
  closeSenderCard();  // this card is gone from here on
  if (bot) {
    if (ChatScrollControllerRef scroll = chatScrollController(container)) {
      // Jumping makes sense only once the scroll view has a position; without one the step is
      // skipped.
      if (scroll->hasPosition()) scroll->jumpTo(0);
    }
  }
}

void SenderCard::onSenderCardAvatarTap() {
  // A copy, not a reference into the record, because it is used after the card has closed.
  const std::string url = container_.get(chatInfoProvider, senderId_)->state().avatarUrl;
  // Fetched while the card is still in the window: afterwards get_toplevel() could not be called,
  // and the viewer needs a widget that outlasts the card.
  Gtk::Widget* top = get_toplevel();
  app::closeAllToasts();
  closeSenderCard();
  // Without an avatar address the tap just closes the card.
  if (top && !url.empty()) ui::showImageViewer(*top, url);
}

void SenderCard::openBoard(std::int64_t boardId) {
  // Taken out of the member first, since it is used after closeSenderCard() has ended this card.
  core::Container& container = container_;
  app::closeAllToasts();
  closeSenderCard();
  openUserBoard(container, boardId).detach();
}

void showSenderCard(core::Container& container, Gtk::Widget& context, double rootX, double rootY,
                    const core::MessageItem& message) {
  // A message without a sender ID has nothing to look up, and a press while a card is open is
  // ignored rather than stacking a second one.
  if (message.senderId.empty() || senderCardEntry()) return;
  // Settled once at opening: it chooses between the chat and the add action, and an address book
  // change does not alter it while the card is open.
  const bool contact = bookHolds(container, message.senderId);
  // Only "left" messages give false; every other position asks for the card on the left.
  const bool openLeft = message.position != "left";
  auto route = showPointerCardLayer(
      context, rootX, rootY, openLeft, kSenderCardWidth,
      [&container, message, contact](std::function<void()> close) -> Gtk::Widget* {
        // The builder has its own copies of the message and the contact flag, but refers to the
        // container, which must outlive the card.
        return Gtk::make_managed<SenderCard>(container, message.senderId, message.senderType,
                                             contact, std::move(close));
      });
  openCardEntry() = route;
}

void closeSenderCard() {
  // The locked pointer keeps the route alive until pop() has returned.
  if (auto route = openCardEntry().lock()) route->pop();
  // Cleared at once, so senderCardEntry() gives null even if something else still holds the route.
  openCardEntry().reset();
}

std::shared_ptr<ui::DialogRoute> senderCardEntry() {
  auto route = openCardEntry().lock();
  // A route can still be referenced after it has closed, so being alive is not enough to count as
  // open.
  return route && route->isOpen() ? route : nullptr;
}

void installSenderCard() {
  // Until this has run the slot is empty and a press on an avatar opens nothing. The container is
  // fetched at each press, not when the slot is filled.
  rowSlots().openSenderCard = [](Gtk::Widget& avatar, const core::MessageItem& message,
                                 double rootX, double rootY) {
    showSenderCard(app::appContainer(), avatar, rootX, rootY, message);
  };
}

}  // namespace chat
