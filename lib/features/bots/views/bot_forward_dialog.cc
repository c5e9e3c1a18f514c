/*
 * Shows the forwarding configuration of app::botForwardConfigProvider and passes the user's edits
 * on. Typing goes to updateForwardLink(), the switch to toggleForwarding() with the text in the
 * field, and the choice of a bot to a second dialog. Configurations come back through the listener
 * into refresh(), which writes the link, the bot row and the button labels. The widgets have to
 * exist before the constructor subscribes, because refresh() dereferences them.
 */
#include "features/bots/views/bot_forward_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "core/state/container.h"
#include "features/bots/bot_forward.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_parts.h"
#include "features/bots/views/bot_forward_sheet.h"
#include "ui/avatar/avatar.h"

namespace bots {

namespace {

constexpr int kForwardAvatarSize = 32;
constexpr int kForwardSpacing = 10;
constexpr char kForwardLinkLabel[] = "输入POST链接";

Gtk::Button* forwardButton(const std::string& label, const char* style) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class(style);
  return button;
}

}  // namespace

BotForwardConfigDialog::BotForwardConfigDialog(ui::DialogRoute& route, core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route.weak_from_this()), container_(container) {
  addBotsCss();
  get_style_context()->add_class("bots-dialog");
  pack_start(*consoleHeader("机器人消息转发配置", nullptr, ui::popWith(route)), Gtk::PACK_SHRINK);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kForwardSpacing);
  body->get_style_context()->add_class("bots-dev-body");
  auto* label = Gtk::make_managed<Gtk::Label>(kForwardLinkLabel);
  label->get_style_context()->add_class("bots-field-label");
  label->set_xalign(0);
  body->pack_start(*label, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  field->get_style_context()->add_class("bots-field");
  link_ = Gtk::make_managed<Gtk::Entry>();
  link_->set_placeholder_text(kForwardLinkHint);
  link_->get_accessible()->set_name(kForwardLinkLabel);
  label->set_mnemonic_widget(*link_);
  field->pack_start(*link_, Gtk::PACK_EXPAND_WIDGET);
  body->pack_start(*field, Gtk::PACK_SHRINK);

  botRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kForwardSpacing);
  botRow_->get_style_context()->add_class("bot-row");
  botAvatar_ = ui::buildAvatar("", kForwardAvatarSize);
  botAvatar_->set_valign(Gtk::ALIGN_CENTER);
  botRow_->pack_start(*botAvatar_, Gtk::PACK_SHRINK);
  botName_ = Gtk::make_managed<Gtk::Label>();
  botName_->get_style_context()->add_class("bot-row-name");
  botName_->set_xalign(0);
  botName_->set_ellipsize(Pango::ELLIPSIZE_END);
  // An ellipsized label still asks for its full text as natural width. Limiting that to one
  // character stops a long name from widening the dialog, while the expanding pack below gives the
  // label the free space of the row.
  botName_->set_max_width_chars(1);
  botRow_->pack_start(*botName_, Gtk::PACK_EXPAND_WIDGET);
  // Shown only while a bot is chosen: the dialog's show_all leaves it to refresh().
  botRow_->show_all();
  // The row's own show_all has to run before this flag is set. Afterwards show_all on the row
  // returns at once, and set_visible(true) in refresh() would reveal a row whose children are
  // still hidden.
  botRow_->set_no_show_all();
  botRow_->hide();
  body->pack_start(*botRow_, Gtk::PACK_SHRINK);

  choose_ = forwardButton("选择机器人", "bots-small-button");
  choose_->set_halign(Gtk::ALIGN_START);
  choose_->signal_clicked().connect([this] { openChooseBotSheet(); });
  body->pack_start(*choose_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kForwardSpacing);
  buttons->set_halign(Gtk::ALIGN_END);
  buttons->set_margin_top(kForwardSpacing);
  auto* close = forwardButton("关 闭", "bots-small-button");
  close->signal_clicked().connect([pop = ui::popWith(route)] { pop(); });
  buttons->pack_start(*close, Gtk::PACK_SHRINK);
  toggle_ = forwardButton("转 发", "bots-primary-button");
  toggle_->signal_clicked().connect([this] { toggleForwarding(); });
  buttons->pack_start(*toggle_, Gtk::PACK_SHRINK);
  body->pack_start(*buttons, Gtk::PACK_SHRINK);
  pack_start(*body, Gtk::PACK_EXPAND_WIDGET);

  auto holder = container_.get(app::botForwardConfigProvider);
  // The stored link goes in before the changed handler is connected, so opening the dialog does
  // not count as an edit.
  link_->set_text(holder->get().link);
  link_->set_position(-1);
  link_->signal_changed().connect([this] {
    if (!syncing_) updateForwardLink(container_, link_->get_text());
  });
  // The listener captures this, so its subscription is kept as a member. It is declared last and
  // therefore destroyed before the other members.
  config_ = holder->listen([this](const app::BotForwardConfig& c) { refresh(c); });
  show_all();
  // The first state is applied directly, without waiting for the configuration to change.
  refresh(holder->get());
}

BotForwardConfigDialog::~BotForwardConfigDialog() = default;

// Brings the widgets in line with one configuration. With no bot chosen and forwarding off, the
// row is hidden and the buttons read 选择机器人 and 转 发; with a bot chosen and forwarding on, they read
// 重新选择 and 停止转发.
void BotForwardConfigDialog::refresh(const app::BotForwardConfig& config) {
  // A change from elsewhere (a sign-out) reaches the field; the user's own typing is
  // already there.
  if (link_->get_text() != config.link) {
    // The flag has to span set_text, which emits changed before it returns; otherwise the handler
    // would send a link that came from the configuration back as an edit.
    syncing_ = true;
    link_->set_text(config.link);
    link_->set_position(-1);
    syncing_ = false;
  }
  const bool chosen = forwardBotChosen(config);
  botRow_->set_visible(chosen);
  if (chosen) {
    botName_->set_text(forwardBotName(config));
    const std::string avatar = forwardBotAvatar(config);
    // shownAvatar_ holds the address last given to the widget and starts empty, like the avatar
    // built in the constructor. A refresh that changes only the link or the switch therefore
    // leaves the picture alone.
    if (avatar != shownAvatar_) {
      ui::updateAvatar(*botAvatar_, avatar, kForwardAvatarSize);
      shownAvatar_ = avatar;
    }
  }
  choose_->set_label(chosen ? "重新选择" : "选择机器人");
  toggle_->set_label(config.isForward ? "停止转发" : "转 发");
}

// The qualified name is required: an unqualified call would find this member, which takes no
// arguments, and not the free function.
void BotForwardConfigDialog::openChooseBotSheet() { bots::openChooseBotSheet(*this, container_); }

void BotForwardConfigDialog::toggleForwarding() {
  bots::toggleForwarding(container_, link_->get_text());
}

// Reads the row's own visible flag, so the answer does not depend on whether the dialog around it
// is on screen.
bool BotForwardConfigDialog::botRowShown() const { return botRow_->get_visible(); }

std::string BotForwardConfigDialog::botRowName() const { return botName_->get_text(); }

std::shared_ptr<ui::DialogRoute> openBotForwardConfigDialog(Gtk::Widget& context,
                                                            core::Container& container) {
  // The builder and the dialog both keep the container by reference, so it has to outlive the
  // dialog.
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BotForwardConfigDialog>(route, container);
      },
      {.barrierDismissible = true, .maxWidth = kForwardDialogWidth});
}

}  // namespace bots
