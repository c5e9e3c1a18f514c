/*
 * Shows the bots of a group, with the actions a manager may take on them. rebuild copies the bot
 * list and the viewer's right to manage into bots_ and manage_, sets what is visible and resets
 * the lazy list, whose Model reads those two fields straight from the page. Taps come back by row
 * index to the page's methods, which check the index before they look up the bot. An accepted
 * settings save and an answered removal end in refreshBots, and the new list arrives through the
 * subscription that calls rebuild.
 */
#include "features/groups/views/group_bots_page.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <exception>
#include <map>
#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/neighbours/bot_settings_form.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/group_bots.h"
#include "features/composer/composer_lists.h"
#include "features/conversations/current_chat.h"
#include "features/groups/group_bots_api.h"
#include "features/groups/group_settings.h"
#include "features/groups/views/group_bot_permission_dialog.h"
#include "features/groups/views/group_bots_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/lists/lazy_list.h"

namespace groups {

namespace {

constexpr int kGroupBotAvatarSize = 36;
constexpr int kGroupBotRowEstimate = 56;
constexpr int kSettingRefused = -1;

// Gives one line per failure, such as "[group bots] remove: timeout" for the step remove and an
// exception that says timeout.
void logGroupBots(const std::string& what, const std::exception& e) {
  core::appLog("[group bots] " + what + ": " + e.what());
}

}  // namespace

// Feeds the lazy list from the page's own fields and keeps no bots itself, so the page must change
// bots_ and manage_ before it resets the list. It holds a plain reference and must not outlive the
// page, which owns it.
class GroupBotListPage::Model : public ui::LazyListModel {
 public:
  // The widgets of a row that bindRow changes, found again through rows_ by the row's address.
  struct BotRowParts {
    ui::TapArea* tap = nullptr;
    Gtk::Box* avatar = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Label* status = nullptr;
    Gtk::Box* actions = nullptr;
  };

  explicit Model(GroupBotListPage& page) : page_(page) {}

  int rowCount() const override { return static_cast<int>(page_.bots_.size()); }
  std::string rowKey(int index) const override {
    return page_.bots_[static_cast<std::size_t>(index)].botid();
  }

  // [tap area: avatar, name and status] [actions]: a tap anywhere but on an action opens
  // the bot's chat.
  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->get_style_context()->add_class("group-bot-row");
    BotRowParts parts;
    parts.tap = Gtk::make_managed<ui::TapArea>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    line->get_style_context()->add_class("group-bot-row-line");
    parts.avatar = Gtk::make_managed<Gtk::Box>();
    parts.avatar->set_valign(Gtk::ALIGN_CENTER);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    lines->set_valign(Gtk::ALIGN_CENTER);
    parts.name = Gtk::make_managed<Gtk::Label>();
    parts.name->get_style_context()->add_class("group-bot-name");
    parts.name->set_ellipsize(Pango::ELLIPSIZE_END);
    parts.name->set_xalign(0);
    parts.name->set_lines(1);
    parts.status = Gtk::make_managed<Gtk::Label>();
    parts.status->get_style_context()->add_class("group-bot-status");
    parts.status->set_xalign(0);
    lines->pack_start(*parts.name, Gtk::PACK_SHRINK);
    lines->pack_start(*parts.status, Gtk::PACK_SHRINK);
    line->pack_start(*parts.avatar, Gtk::PACK_SHRINK);
    line->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    parts.tap->add(*line);
    parts.actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    parts.actions->set_valign(Gtk::ALIGN_CENTER);
    parts.actions->set_margin_end(8);
    row->pack_start(*parts.tap, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*parts.actions, Gtk::PACK_SHRINK);
    row->show_all();
    rows_[row] = parts;
    return row;
  }

  void bindRow(Gtk::Widget& row, int index) override {
    // at throws for a widget that createRow did not make, so only its own rows may be bound.
    BotRowParts& parts = rows_.at(&row);
    const proto::Bot& bot = page_.bots_[static_cast<std::size_t>(index)];
    // A reused row still holds the avatar and buttons of an earlier bot. Both boxes are emptied
    // and filled anew, so old buttons go together with their handlers; the alert class is likewise
    // set or removed on each bind.
    ui::discardChildren(*parts.avatar);
    parts.avatar->pack_start(*ui::buildAvatar(bot.botavatar(), kGroupBotAvatarSize),
                             Gtk::PACK_SHRINK);
    parts.name->set_text(bot.botname());
    const GroupBotStatus status = groupBotStatus(bot);
    parts.status->set_text(status.text);
    if (status.alert) {
      parts.status->get_style_context()->add_class("alert");
    } else {
      parts.status->get_style_context()->remove_class("alert");
    }
    GroupBotListPage* page = &page_;
    parts.tap->setAccessibleName(bot.botname());
    // The handlers carry the index, not the bot; the page looks the bot up and checks the range
    // when the tap comes.
    parts.tap->setOnTap([page, index] { page->openBotChat(index); });
    ui::discardChildren(*parts.actions);
    // A viewer who may not manage gets an empty action box. A manager gets permissions and removal
    // on each bot, and settings only where settingjson is not empty: 2 buttons without it, 3 with
    // it.
    if (page_.manage_) {
      if (!bot.settingjson().empty()) {
        auto* settings = groupBotsIconButton("emblem-system-symbolic", "设置", nullptr);
        settings->signal_clicked().connect([page, index] { page->openSettingsForm(index); });
        parts.actions->pack_start(*settings, Gtk::PACK_SHRINK);
      }
      auto* rights = groupBotsIconButton("dialog-password-symbolic", "权限", nullptr);
      rights->signal_clicked().connect([page, index] { page->openPermissions(index); });
      parts.actions->pack_start(*rights, Gtk::PACK_SHRINK);
      auto* remove = groupBotsIconButton("list-remove-symbolic", "移除", "group-bot-remove");
      remove->signal_clicked().connect([page, index] { page->confirmRemove(index); });
      parts.actions->pack_start(*remove, Gtk::PACK_SHRINK);
    }
    // Widgets made during a bind start hidden, and the show_all in createRow ran before they
    // existed.
    parts.avatar->show_all();
    parts.actions->show_all();
  }

 private:
  GroupBotListPage& page_;
  std::map<Gtk::Widget*, BotRowParts> rows_;
};

GroupBotListPage::GroupBotListPage(core::Container& container, std::string groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      groupId_(std::move(groupId)),
      model_(std::make_unique<Model>(*this)) {
  addGroupBotsCss();
  get_style_context()->add_class("group-side-page");
  set_size_request(300, -1);
  core::Container* c = &container_;
  pack_start(*groupSideHeader("机器人列表",
                                  [c] { c->get(chat::chatInfoPanelProvider)->set(""); }),
             Gtk::PACK_SHRINK);

  auto* invite = Gtk::make_managed<Gtk::Button>();
  invite->get_style_context()->add_class("group-bot-invite");
  auto* inviteContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inviteContent->set_halign(Gtk::ALIGN_CENTER);
  auto* plus = Gtk::make_managed<Gtk::Image>();
  plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  inviteContent->pack_start(*plus, Gtk::PACK_SHRINK);
  inviteContent->pack_start(*Gtk::make_managed<Gtk::Label>(kInviteBotLabel), Gtk::PACK_SHRINK);
  invite->add(*inviteContent);
  invite->signal_clicked().connect(
      [c] { chat::toggleChatInfoSubPanel(*c, chat::kSubPanelSelectBot); });
  invite_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  invite_->pack_start(*invite, Gtk::PACK_SHRINK);
  pack_start(*invite_, Gtk::PACK_SHRINK);

  // A button without an action, as the list's stand-in while it loads or failed.
  auto* placeholder = Gtk::make_managed<Gtk::Button>(kGroupBotsPlaceholder);
  placeholder->get_style_context()->add_class("group-bot-placeholder");
  placeholder_ = placeholder;
  pack_start(*placeholder_, Gtk::PACK_SHRINK);

  ui::LazyList::Options options;
  options.estimatedRowHeight = kGroupBotRowEstimate;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, options);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  // Runs before the three flags below are set: with them in place it would skip these parts and
  // leave their children hidden.
  show_all();
  // Which of these shows follows the list and the viewer, whoever shows the page.
  invite_->set_no_show_all(true);
  placeholder_->set_no_show_all(true);
  scroller_.set_no_show_all(true);

  auto bots = container_.get(chat::groupBotsProvider, groupId_);
  botsSub_ = bots->listen([this](const auto&) { rebuild(); });
  infoSub_ = container_.get(chat::chatInfoProvider, groupId_)->listen(
      [this](const chat::ChatInfo&) { rebuild(); });
  // Both listeners are in place before the first read is started, so its result reaches rebuild. A
  // list that was already asked for is not read again here; the rebuild below draws what is there.
  if (bots->state().phase == core::AsyncPhase::notRead) bots->future().detach();
  rebuild();
}

// Written here because Model is complete only in this file, and unique_ptr needs the full type to
// delete it.
GroupBotListPage::~GroupBotListPage() = default;

bool GroupBotListPage::showsPlaceholder() const { return placeholder_->get_visible(); }

bool GroupBotListPage::canManage() const { return manage_; }

Gtk::Widget* GroupBotListPage::rowWidget(int index) const { return list_->rowWidget(index); }

Gtk::Widget* GroupBotListPage::inviteButton() const {
  return invite_->get_visible() ? invite_->get_children().front() : nullptr;
}

// manage_ and bots_ are set before reset, as binding a row reads both. No list yet: the
// placeholder alone. A list and a viewer who may not manage: rows without the invite button. An
// empty list counts as loaded and shows no placeholder.
void GroupBotListPage::rebuild() {
  const auto& state = container_.get(chat::groupBotsProvider, groupId_)->state();
  manage_ = chat::canManageChat(container_.get(chat::chatInfoProvider, groupId_)->state());
  const bool loaded = state.value.has_value();
  bots_ = loaded ? *state.value : std::vector<proto::Bot>{};
  placeholder_->set_visible(!loaded);
  invite_->set_visible(loaded && manage_);
  scroller_.set_visible(loaded);
  list_->reset();
}

// Returns without the list; the new one comes back through botsSub_.
void GroupBotListPage::refreshBots() {
  container_.get(chat::groupBotsProvider, groupId_)->refresh().detach();
}

void GroupBotListPage::openBotChat(int index) {
  if (index < 0 || index >= static_cast<int>(bots_.size())) return;
  const std::string botId = bots_[static_cast<std::size_t>(index)].botid();
  // Taken first: closing the drawer may take this page down.
  auto chats = container_.get(conversations::currentChatProvider);
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
  // Only locals are used after the drawer closes, since the page may be gone; botId is a copy for
  // the same reason.
  chats->openChatById(botId).detach();
}

void GroupBotListPage::openSettingsForm(int index) {
  if (index < 0 || index >= static_cast<int>(bots_.size())) return;
  const std::string botId = bots_[static_cast<std::size_t>(index)].botid();
  auto& open = app::botSettingsFormSlot().open;
  if (!open) {
    core::appLog("[group bots] no settings form to open");
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  GroupBotListPage* self = this;
  open(dynamic_cast<Gtk::Window*>(get_toplevel()), container_, groupId_, botId,
       [alive, self, botId](const std::string& formJson) {
         // The form may be sent after the page is gone, so self is used only while alive_ still
         // exists.
         if (alive.lock()) self->tasks_.spawn(self->sendSettings(botId, formJson));
       });
}

// Both strings are taken by value and so live in the coroutine, past the callback that received
// the form text. A thrown error is logged and an unreadable answer ends it quietly, both without a
// toast.
core::Task<void> GroupBotListPage::sendSettings(std::string botId, std::string formJson) {
  std::string answer;
  try {
    auto send = sendBotSettingJson(botId, groupId_, formJson);
    answer = co_await std::move(send);
  } catch (const std::exception& e) {
    logGroupBots("settings form", e);
    co_return;
  }
  const std::optional<SettingAnswer> reply = readSettingAnswer(answer);
  if (!reply) co_return;
  // Only -1 stops here, with the answer's own text or an empty one if it has none; other codes
  // reload the list and toast kSettingSaved.
  if (reply->code == kSettingRefused) {
    app::showToast(reply->msg.value_or(""));
    co_return;
  }
  refreshBots();
  app::showToast(kSettingSaved);
}

void GroupBotListPage::openPermissions(int index) {
  if (index < 0 || index >= static_cast<int>(bots_.size())) return;
  const proto::Bot& bot = bots_[static_cast<std::size_t>(index)];
  GroupBotPermissionDialog::show(*this, groupId_, bot.botid(), bot.botname());
}

void GroupBotListPage::confirmRemove(int index) {
  if (index < 0 || index >= static_cast<int>(bots_.size())) return;
  const proto::Bot& bot = bots_[static_cast<std::size_t>(index)];
  std::weak_ptr<bool> alive = alive_;
  GroupBotListPage* self = this;
  // Taken now, as the list can change while the dialog is open and the index could then name
  // another bot.
  const std::string botId = bot.botid();
  ui::TargetConfirmDialog::show(*this, bot.botname(), "确认移除", "", [alive, self, botId] {
    if (alive.lock()) self->tasks_.spawn(self->removeBot(botId));
  });
}

core::Task<void> GroupBotListPage::removeBot(std::string botId) {
  std::string answer;
  try {
    auto remove = removeGroupBot(groupId_, botId);
    answer = co_await std::move(remove);
  } catch (const std::exception& e) {
    logGroupBots("remove", e);
    co_return;
  }
  const std::optional<SettingAnswer> reply = readSettingAnswer(answer);
  if (!reply) co_return;
  // The group's instruction list is loaded again only after an accepted removal, while the bots
  // are fetched again after any readable answer, so a refused removal also asks for the current
  // list.
  if (reply->ok()) {
    app::showToast(kRemoveBotDone);
    auto instructions = container_.get(composer::instructionListProvider, groupId_);
    composer::loadInstructions(instructions, groupId_, proto::CT_GROUP).detach();
  } else {
    app::showToast(reply->msg.value_or(""));
  }
  refreshBots();
}

}  // namespace groups
