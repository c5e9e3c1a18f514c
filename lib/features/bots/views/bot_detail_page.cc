/*
 * Shows one bot as a page over the home view. The constructor lays out an empty scrolling column
 * under a back button and starts the load, which reads the bot id from the cover arguments, stores
 * the parts of the answer in fields and has the cards drawn from those fields alone. The buttons
 * send applications to the bot, to its groups or to its author, and these requests run in the
 * page's own task scope like the load. The page never removes itself: it leaves by setting the
 * cover provider to none.
 */
#include "features/bots/views/bot_detail_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include <exception>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/bots/bot_discovery_api.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_discovery_parts.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace bots {

namespace {

constexpr int kDetailCardGap = 10;
constexpr int kDetailHeaderHeight = 180;
constexpr int kDetailHeaderAvatar = 140;
constexpr int kDetailSectionGap = 20;
constexpr int kDetailInstructionGap = 10;
constexpr int kDetailGroupGap = 12;
constexpr int kDetailDividerHeight = 40;
constexpr int kDetailDividerSpace = 30;
constexpr int kDetailBackTop = 15;
constexpr int kDetailBackEnd = 10;
constexpr int kDetailPageMargin = 20;

void addDetailCss() {
  ui::addThemeCss("bot-detail", [](const ui::AppPalette&) {
    std::string css;
    css += ".bot-detail-scroller { background-color: @background; }\n";
    css += ".bot-detail-card { border-radius: 6px; background-color: @surface; padding: 20px; }\n";
    css += ".bot-detail-name { font-size: 20pt; color: @textHeading; }\n";
    css += ".bot-detail-text { font-size: 14pt; color: @textPrimary; }\n";
    css += ".bot-detail-stat { font-size: 16pt; font-weight: 600; color: @textHeading; }\n";
    css += ".bot-detail-heading { font-size: 16pt; font-weight: 600; color: @textHeading; }\n";
    css += ".bot-detail-desc { font-size: 14pt; color: #9CA3AF; }\n";
    css += ".bot-detail-group { font-size: 13pt; color: @textPrimary; }\n";
    css += "button.bot-detail-link { border: none; box-shadow: none; background: none;"
           " padding: 0 4px; min-height: 0; }\n";
    css += "button.bot-detail-link label { color: @primary; }\n";
    css += "button.bot-detail-author label { font-size: 14pt; }\n";
    css += "button.bot-detail-apply label { font-size: 13pt; }\n";
    css += "button.bot-detail-action { border: none; box-shadow: none; border-radius: 8px;"
           " background-image: none; background-color: @primary; padding: 6px 18px; }\n";
    css += "button.bot-detail-action label { color: white; font-size: 14pt; }\n";
    css += "button.bot-detail-back { border: none; box-shadow: none; background: none; }\n";
    css += "button.bot-detail-back label { color: @primary; font-size: 14pt; }\n";
    return css;
  });
}

Gtk::Label* detailLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

Gtk::Box* detailCard(const char* cssClass, int spacing) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  card->get_style_context()->add_class("bot-detail-card");
  // This second class tells the cards apart; card() searches the column for it.
  card->get_style_context()->add_class(cssClass);
  return card;
}

Gtk::Button* detailLinkButton(const std::string& label, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class("bot-detail-link");
  button->get_style_context()->add_class(cssClass);
  button->set_relief(Gtk::RELIEF_NONE);
  return button;
}

Gtk::Widget* statColumn(const std::string& value, const std::string& label) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* number = detailLabel(value, "bot-detail-stat");
  // detailLabel() aligns to the start; here the figure and its caption are centred on each other.
  number->set_xalign(0.5);
  column->pack_start(*number, Gtk::PACK_SHRINK);
  auto* text = detailLabel(label, "bot-detail-text");
  text->set_xalign(0.5);
  column->pack_start(*text, Gtk::PACK_SHRINK);
  return column;
}

// The member as an object or a list, or an empty one of that kind.
nlohmann::json detailMemberOf(const nlohmann::json& data, const char* key, bool list) {
  // find() gives end() when `data` is not an object, and a member of the wrong kind falls through
  // as well: "groups": null asked for as a list gives []. Callers can therefore loop over the
  // result or look into it without a check.
  auto it = data.find(key);
  if (it != data.end() && (list ? it->is_array() : it->is_object())) return *it;
  return list ? nlohmann::json::array() : nlohmann::json::object();
}

// Leaves the cover, then opens the chat. The page goes with the cover: nothing of it is
// read after the cover changed.
void leaveCoverForChat(core::Container& container, const std::string& chatId) {
  // Fetched before the cover changes, so that afterwards only this local and the chat id are
  // needed.
  auto chats = container.get(conversations::currentChatProvider);
  container.get(app::homeCoverProvider)->set(app::HomeCover::none);
  // An empty id just leaves the cover. The opening is detached because a task in the page's scope
  // would be tied to a page that is going away.
  if (!chatId.empty()) chats->openChatById(chatId).detach();
}

}  // namespace

BotDetailPage::BotDetailPage(core::Container& container) : container_(container) {
  addDetailCss();
  get_style_context()->add_class("bot-detail");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_hexpand(true);
  scroller->set_vexpand(true);
  scroller->get_style_context()->add_class("bot-detail-scroller");
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDetailCardGap);
  column_->set_margin_start(kDetailPageMargin);
  column_->set_margin_end(kDetailPageMargin);
  // 20 + 15 = 35, the page margin plus the back button's offset, so the first card starts lower
  // than the button's top edge.
  column_->set_margin_top(kDetailPageMargin + kDetailBackTop);
  column_->set_margin_bottom(kDetailPageMargin);
  scroller->add(*column_);
  add(*scroller);
  // Laid over the scroller and not put into the column, so it keeps its place while the cards
  // scroll, and rebuild() does not discard it.
  auto* back = Gtk::make_managed<Gtk::Button>("返回");
  back->get_style_context()->add_class("bot-detail-back");
  back->set_halign(Gtk::ALIGN_END);
  back->set_valign(Gtk::ALIGN_START);
  back->set_margin_top(kDetailBackTop);
  back->set_margin_end(kDetailBackEnd);
  back->signal_clicked().connect([this] { closeBotDetail(); });
  add_overlay(*back);
  show_all();
  // Comes last because the load ends in rebuild(), which needs column_ to exist.
  tasks_.spawn(loadBotDetail());
}

// A confirm dialog may still hold a weak reference to this flag. The destructor's body runs before
// any member is destroyed, so the flag is already false while tasks_ and the rest go.
BotDetailPage::~BotDetailPage() { *alive_ = false; }

core::Task<void> BotDetailPage::loadBotDetail() {
  const app::CoverArgs args = container_.get(app::homeCoverArgsProvider)->get();
  // Arguments that are not an object give an empty id, which is treated like "0": a toast, and no
  // request.
  const std::string botId = args.is_object() ? recordText(args, "botId") : std::string();
  if (botId.empty() || botId == "0") {
    app::showToast("机器人加载出错，请重试");
    co_return;
  }
  auto request = getBotDetail(botId);
  const std::string body = co_await std::move(request);
  if (body.empty()) co_return;  // the failure is logged; the page stays empty
  auto answer = successfulAnswer(body);
  // A refused answer returns before any field is assigned, so the page keeps what it showed.
  if (!answer) {
    toastBotAnswer(body, "");
    co_return;
  }
  // Each part falls back to an empty value of its kind. An answer without "data" thus leaves all
  // four parts empty and draws no card, and one without "bot" can still show its instructions and
  // groups.
  const nlohmann::json data = detailMemberOf(*answer, "data", false);
  bot_ = detailMemberOf(data, "bot", false);
  user_ = detailMemberOf(data, "user", false);
  instructions_ = detailMemberOf(data, "instructions", true);
  groups_ = detailMemberOf(data, "groups", true);
  isAdd_ = static_cast<int>(recordInt(data, "isAdd"));
  // Set only for an accepted answer, as each failure above has returned.
  loaded_ = true;
  rebuild();
}

void BotDetailPage::rebuild() {
  ui::discardChildren(*column_);
  // Both point at buttons among the children just discarded. headerCard() sets them again, but it
  // runs only when there is a bot, so they must be null until then.
  action_ = nullptr;
  author_ = nullptr;
  // Tests only that the member is there, whatever its value. The other two cards depend on their
  // own lists and not on the bot.
  if (bot_.contains("id")) {
    column_->pack_start(*headerCard(), Gtk::PACK_SHRINK);
    column_->pack_start(*introCard(), Gtk::PACK_SHRINK);
  }
  if (!instructions_.empty()) column_->pack_start(*instructionsCard(), Gtk::PACK_SHRINK);
  if (!groups_.empty()) column_->pack_start(*groupsCard(), Gtk::PACK_SHRINK);
  // The new cards are created hidden, and the constructor's show_all() ran before they existed.
  column_->show_all();
}

// Gives nullptr when that card was not drawn. The pointer is good only until the next rebuild(),
// which discards the cards.
Gtk::Widget* BotDetailPage::card(const std::string& cssClass) const {
  for (Gtk::Widget* child : column_->get_children()) {
    if (child->get_style_context()->has_class(cssClass)) return child;
  }
  return nullptr;
}

Gtk::Widget* BotDetailPage::headerCard() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDetailSectionGap);
  card->get_style_context()->add_class("bot-detail-card");
  card->get_style_context()->add_class("bot-detail-header");
  // -1 leaves the width to the layout; 180 is a minimum height, so larger text can still make the
  // card grow.
  card->set_size_request(-1, kDetailHeaderHeight);
  card->pack_start(*roundedBotImage(recordText(bot_, "avatarUrl"), kDetailHeaderAvatar),
                   Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->pack_start(*detailLabel(recordText(bot_, "nickname"), "bot-detail-name"),
                   Gtk::PACK_SHRINK);
  auto* authorRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  authorRow->pack_start(*detailLabel("作者：", "bot-detail-text"), Gtk::PACK_SHRINK);
  // Kept in a field, and valid until the next rebuild(). The click only opens a question; the
  // request follows the answer to it.
  author_ = detailLinkButton(recordText(user_, "nickname"), "bot-detail-author");
  author_->signal_clicked().connect([this] { askAddAuthorAsFriend(); });
  authorRow->pack_start(*author_, Gtk::PACK_SHRINK);
  text->pack_start(*authorRow, Gtk::PACK_SHRINK);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  stats->pack_start(*statColumn(recordText(bot_, "headcount"), "用户"), Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  divider->set_size_request(1, kDetailDividerHeight);
  divider->set_valign(Gtk::ALIGN_CENTER);
  divider->set_margin_start(kDetailDividerSpace);
  divider->set_margin_end(kDetailDividerSpace);
  stats->pack_start(*divider, Gtk::PACK_SHRINK);
  // Counts the entries the answer brought, so it always matches the rows of the instructions card:
  // three entries show "3", none shows "0" and no such card.
  stats->pack_start(*statColumn(std::to_string(instructions_.size()), "指令"), Gtk::PACK_SHRINK);
  text->pack_start(*stats, Gtk::PACK_SHRINK);
  card->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

  action_ = Gtk::make_managed<Gtk::Button>(isAdd_ != 0 ? "点击使用" : "点击申请");
  action_->get_style_context()->add_class("bot-detail-action");
  action_->set_valign(Gtk::ALIGN_END);
  action_->signal_clicked().connect([this] { useOrApplyBot(); });
  // Packed from the end while the text block expands, so the button stands at the card's far edge,
  // and its vertical alignment puts it at the bottom.
  card->pack_end(*action_, Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* BotDetailPage::introCard() {
  auto* card = detailCard("bot-detail-intro", kDetailSectionGap);
  card->pack_start(*detailLabel("机器人简介", "bot-detail-heading"), Gtk::PACK_SHRINK);
  auto* intro = detailLabel(recordText(bot_, "introduction"), "bot-detail-text");
  // The page does not scroll sideways, so an unwrapped line would force it wider. Breaking inside
  // a word as a last resort also covers long text without spaces.
  intro->set_line_wrap(true);
  intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  intro->set_selectable(true);
  card->pack_start(*intro, Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* BotDetailPage::instructionsCard() {
  auto* card = detailCard("bot-detail-instructions", kDetailSectionGap);
  card->pack_start(*detailLabel("指令列表", "bot-detail-heading"), Gtk::PACK_SHRINK);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDetailInstructionGap);
  for (const nlohmann::json& instruction : instructions_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDetailSectionGap);
    row->pack_start(*detailLabel(recordText(instruction, "name"), "bot-detail-text"),
                    Gtk::PACK_SHRINK);
    auto* desc = detailLabel(recordText(instruction, "desc"), "bot-detail-desc");
    desc->set_line_wrap(true);
    desc->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The name keeps its natural width and the description takes the rest of the row, wrapping
    // within it.
    row->pack_start(*desc, Gtk::PACK_EXPAND_WIDGET);
    rows->pack_start(*row, Gtk::PACK_SHRINK);
  }
  card->pack_start(*rows, Gtk::PACK_SHRINK);
  return card;
}

Gtk::Widget* BotDetailPage::groupsCard() {
  auto* card = detailCard("bot-detail-groups", kDetailGroupGap);
  card->pack_start(*detailLabel("使用该机器人的群组", "bot-detail-heading"), Gtk::PACK_SHRINK);
  for (const nlohmann::json& group : groups_) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDetailCardGap);
    row->pack_start(*detailLabel(recordText(group, "name"), "bot-detail-group"),
                    Gtk::PACK_SHRINK);
    auto* apply = detailLinkButton("申请", "bot-detail-apply");
    // Each button holds its own copy of the group, so a click does not depend on groups_ still
    // having that entry.
    apply->signal_clicked().connect([this, group] { applyToJoinBotGroup(group); });
    row->pack_start(*apply, Gtk::PACK_SHRINK);
    card->pack_start(*row, Gtk::PACK_SHRINK);
  }
  return card;
}

void BotDetailPage::useOrApplyBot() {
  // Copied into a local, because bot_ belongs to the page and leaving the cover can end the page.
  const std::string botId = recordText(bot_, "botId");
  if (isAdd_ == 1) {
    // The bot's id is also the id its chat is opened by. The return has to follow directly, as the
    // code below uses the page's fields.
    leaveCoverForChat(container_, botId);
    return;
  }
  tasks_.spawn(applyForBot(botId));
}

// Takes the id by value, since the caller's local is gone once the coroutine suspends. A failed
// request is logged and shows nothing; any answer goes to toastBotAnswer(). isAdd_ and the button
// stay as they were loaded.
core::Task<void> BotDetailPage::applyForBot(std::string botId) {
  std::string body;
  try {
    auto request = contacts::sendFriendApply(std::move(botId), proto::CT_BOT, "");
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[bots] bot application failed: ") + e.what());
    co_return;
  }
  toastBotAnswer(body, "申请成功");
}

void BotDetailPage::applyToJoinBotGroup(const nlohmann::json& group) {
  // The group is copied into the coroutine's parameter, so the request does not rely on the button
  // whose handler passed it in.
  tasks_.spawn(applyForGroup(group));
}

core::Task<void> BotDetailPage::applyForGroup(nlohmann::json group) {
  std::string body;
  try {
    auto request = contacts::sendFriendApply(recordText(group, "groupId"), proto::CT_GROUP, "");
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[bots] group application failed: ") + e.what());
    co_return;
  }
  // Three outcomes: a refused answer toasts its message, a group whose alwaysAgree is 1 opens its
  // chat at once, and any other group only reports that the request was sent. With alwaysAgree 0
  // the page therefore stays open.
  if (!successfulAnswer(body)) {
    toastBotAnswer(body, "");
  } else if (recordInt(group, "alwaysAgree") == 1) {
    // The last step of this branch: the page that owns this task may go with the cover, so no use
    // of its fields may be added after it.
    leaveCoverForChat(container_, recordText(group, "chatId"));
  } else {
    app::showToast("请求已发送");
  }
}

void BotDetailPage::askAddAuthorAsFriend() {
  // Declining does nothing; only the confirming handler needs the page.
  ui::SimpleConfirmDialog::show(
      *this, "是否添加作者为好友？",
      [this, alive = std::weak_ptr<bool>(alive_)] {
        // The dialog may answer after the page is gone. lock() fails once the flag is freed, and
        // the flag reads false once the destructor has begun, so `this` is used only after both
        // tests pass.
        if (auto live = alive.lock(); live && *live) tasks_.spawn(applyFriendWithBotAuthor());
      },
      [] {},
      ui::palette().surface);
}

core::Task<void> BotDetailPage::applyFriendWithBotAuthor() {
  std::string body;
  try {
    // The author's id is stored under "user_id", unlike "botId" and "groupId" of the other two
    // applications. The chat type is what tells a person from a bot or a group in this shared
    // call.
    auto request = contacts::sendFriendApply(recordText(user_, "user_id"), proto::CT_P2P, "");
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[bots] friend request failed: ") + e.what());
    co_return;
  }
  toastBotAnswer(body, "请求已发送");
}

void BotDetailPage::closeBotDetail() {
  container_.get(app::homeCoverProvider)->set(app::HomeCover::none);
  // With an empty object in place, a page built later finds no bot id unless new arguments are set
  // for it.
  container_.get(app::homeCoverArgsProvider)->set(app::CoverArgs::object());
}

}  // namespace bots
