#include "features/groups/views/group_bots_page.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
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
#include "ui/dialogs/small_confirm.h"
#include "ui/lists/lazy_list.h"

namespace groups {

namespace {

constexpr int kGroupBotAvatarSize = 36;
constexpr int kGroupBotRowEstimate = 56;
constexpr int kSettingRefused = -1;
constexpr char kGroupBotOwnTapClass[] = "group-bot-own-tap";

void logGroupBots(const std::string& what, const std::exception& e) {
  core::appLog("[group bots] " + what + ": " + e.what());
}

}  // namespace

class GroupBotListPage::Model : public ui::LazyListModel {
 public:
  struct BotRowParts {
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

  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::EventBox>();
    row->get_style_context()->add_class("group-bot-row");
    row->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    row->set_can_focus(true);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    line->get_style_context()->add_class("group-bot-row-line");
    BotRowParts parts;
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
    parts.actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    parts.actions->set_valign(Gtk::ALIGN_CENTER);
    parts.actions->get_style_context()->add_class(kGroupBotOwnTapClass);
    line->pack_start(*parts.avatar, Gtk::PACK_SHRINK);
    line->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(*parts.actions, Gtk::PACK_SHRINK);
    row->add(*line);
    GroupBotListPage* page = &page_;
    Model* self = this;
    row->signal_button_release_event().connect(
        [page, self, row](GdkEventButton* event) {
          if (!event || event->button != 1 || self->fromOwnTap(*row, event)) return false;
          const int index = self->indexOf(*row);
          if (index >= 0) page->openBotChat(index);
          return true;
        },
        false);
    row->signal_key_press_event().connect([page, self, row](GdkEventKey* event) {
      if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return false;
      const int index = self->indexOf(*row);
      if (index >= 0) page->openBotChat(index);
      return true;
    });
    row->show_all();
    rows_[row] = parts;
    return row;
  }

  void bindRow(Gtk::Widget& row, int index) override {
    BotRowParts& parts = rows_.at(&row);
    bound_[&row] = index;
    const proto::Bot& bot = page_.bots_[static_cast<std::size_t>(index)];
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
    if (auto accessible = row.get_accessible()) accessible->set_name(bot.botname());
    ui::discardChildren(*parts.actions);
    if (page_.manage_) {
      GroupBotListPage* page = &page_;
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
    parts.avatar->show_all();
    parts.actions->show_all();
  }

  void unbindRow(Gtk::Widget& row) override { bound_.erase(&row); }

  int indexOf(Gtk::Widget& row) const {
    auto it = bound_.find(&row);
    return it == bound_.end() ? -1 : it->second;
  }

  // A release on an action button, or one dragged off the row, is no tap on the row.
  bool fromOwnTap(Gtk::Widget& row, GdkEventButton* event) const {
    GtkWidget* target = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
    for (GtkWidget* w = target; w && w != row.gobj(); w = gtk_widget_get_parent(w)) {
      if (GTK_IS_BUTTON(w) || gtk_style_context_has_class(gtk_widget_get_style_context(w),
                                                          kGroupBotOwnTapClass)) {
        return true;
      }
    }
    int x = 0, y = 0;
    return !target ||
           !gtk_widget_translate_coordinates(target, row.gobj(), static_cast<int>(event->x),
                                             static_cast<int>(event->y), &x, &y) ||
           x < 0 || y < 0 || x >= row.get_allocated_width() || y >= row.get_allocated_height();
  }

 private:
  GroupBotListPage& page_;
  std::map<Gtk::Widget*, BotRowParts> rows_;
  std::map<Gtk::Widget*, int> bound_;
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
  pack_start(*groupBotsSideHeader("机器人列表",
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
  show_all();
  // Which of these shows follows the list and the viewer, whoever shows the page.
  invite_->set_no_show_all(true);
  placeholder_->set_no_show_all(true);
  scroller_.set_no_show_all(true);

  auto bots = container_.get(chat::groupBotsProvider, groupId_);
  botsSub_ = bots->listen([this](const auto&) { rebuild(); });
  infoSub_ = container_.get(chat::chatInfoProvider, groupId_)->listen(
      [this](const chat::ChatInfo&) { rebuild(); });
  if (bots->state().phase == core::AsyncPhase::notRead) bots->future().detach();
  rebuild();
}

GroupBotListPage::~GroupBotListPage() = default;

bool GroupBotListPage::showsPlaceholder() const { return placeholder_->get_visible(); }

bool GroupBotListPage::canManage() const { return manage_; }

Gtk::Widget* GroupBotListPage::rowWidget(int index) const { return list_->rowWidget(index); }

Gtk::Widget* GroupBotListPage::inviteButton() const {
  return invite_->get_visible() ? invite_->get_children().front() : nullptr;
}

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

void GroupBotListPage::refreshBots() {
  container_.get(chat::groupBotsProvider, groupId_)->refresh().detach();
}

void GroupBotListPage::openBotChat(int index) {
  if (index < 0 || index >= static_cast<int>(bots_.size())) return;
  const std::string botId = bots_[static_cast<std::size_t>(index)].botid();
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
  container_.get(conversations::currentChatProvider)->openChatById(botId).detach();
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
         if (alive.lock()) self->tasks_.spawn(self->sendSettings(botId, formJson));
       });
}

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
