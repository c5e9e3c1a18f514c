/*
 * Builds the console page for one bot from a JSON record and keeps its widgets in step with a few
 * fields copied out of that record. The build methods create the widgets during construction;
 * showSubscription, showToken and showEvents then push the fields into them, so a change is made
 * by setting a field and calling the matching show method. Server work runs in coroutines that
 * send a request and, before touching the page again, check that it still exists. syncing_ keeps
 * refreshes from being taken for user input, while eventsLoading_ swaps the event switches for a
 * spinner. The linked pages open after this dialog has been popped.
 */
#include "features/bots/views/developer_settings_page.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <optional>

#include "app/toast/toast.h"
#include "features/bots/api.h"
#include "features/bots/bot_record.h"
#include "features/bots/console_slots.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_parts.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/app_dialog.h"

namespace bots {

namespace {

constexpr int kDevAvatarSize = 48;
constexpr int kDevColumnSpacing = 2;
constexpr int kDevCardSpacing = 10;
constexpr int kDevRowSpacing = 8;
constexpr int kDevSpinnerSize = 24;
// Floor for the events stack, so that its card does not collapse to the height of the 24-pixel
// spinner during a reload.
constexpr int kDevEventsMinHeight = 80;
constexpr unsigned kWarningAnimationMs = 150;
// Child names of the address stack: buildSubscription registers them, showSubscription selects by
// them and websocketViewShown compares against the first, so all three must use the same strings.
constexpr char kWebSocketView[] = "websocket";
constexpr char kHttpView[] = "http";
// Child names of the events stack, shared in the same way by buildEvents and showEvents.
constexpr char kEventsSpinner[] = "spinner";
constexpr char kEventsList[] = "events";

constexpr char kResetTitle[] = "确认重置Token？";
constexpr char kResetMessage[] =
    "重置Token后之前的Token将会失效，可能会影响之前的功能。请确保您在重置Token之前已经更新了相关的"
    "配置或代码。";
// The failure texts go to answerMessage together with the response body; the success texts are
// shown as they are.
constexpr char kResetFailed[] = "重置失败";
constexpr char kResetDone[] = "重置成功";
constexpr char kLinkSaveFailed[] = "保存失败";
constexpr char kLinkSaveDone[] = "保存成功";
constexpr char kRestoreFailed[] = "恢复失败";
constexpr char kRestoreDone[] = "恢复成功";


Gtk::Label* sectionLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("bots-section-label");
  label->set_xalign(0);
  return label;
}

Gtk::Box* card(int spacing) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
  box->get_style_context()->add_class("bots-card");
  return box;
}

// An empty box forced to a height of one pixel; the width of -1 leaves the horizontal size to the
// parent, and the look comes from the CSS class.
Gtk::Widget* divider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("bots-divider");
  line->set_size_request(-1, 1);
  return line;
}

Gtk::Label* fieldLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("bots-field-label");
  label->set_xalign(0);
  return label;
}

}  // namespace

// The route must be owned by a shared_ptr: for an unowned one weak_from_this gives an empty
// pointer, and open() would then be false from the start. Holding it weakly keeps the page from
// prolonging the route's life.
BotDeveloperSettingsPage::BotDeveloperSettingsPage(ui::DialogRoute& route, nlohmann::json record)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      record_(std::move(record)) {
  addBotsCss();
  get_style_context()->add_class("bots-dialog");
  // This minimum equals the maxHeight given to pushDialog, so the page asks for the full 700
  // pixels however short its content is.
  set_size_request(-1, kDeveloperSettingsHeight);
  // Read from record_, not from the parameter, which has been moved from by now. token_, linkStop_
  // and subscribeType_ may later drift from the record, as actions update these copies alone.
  botId_ = recordText(record_, "botId");
  avatarUrl_ = recordText(record_, "avatarUrl");
  token_ = recordText(record_, "token");
  nickname_ = recordText(record_, "nickname");
  introduction_ = recordText(record_, "introduction");
  linkStop_ = recordInt(record_, "linkStop");
  subscribeType_ = recordInt(record_, "subscribeType");

  pack_start(*consoleHeader("机器人管理", nullptr, ui::popWith(route)), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the column has to fit the dialog's width, which is why long texts
  // below wrap or ellipsize.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDevColumnSpacing);
  column->get_style_context()->add_class("bots-dev-body");
  column->pack_start(*sectionLabel("基本信息"), Gtk::PACK_SHRINK);
  column->pack_start(*buildBasicInfo(), Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("消息订阅接口"), Gtk::PACK_SHRINK);
  column->pack_start(*buildSubscription(), Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("机器人发送消息配置"), Gtk::PACK_SHRINK);
  column->pack_start(*buildSendConfig(), Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("机器人设置"), Gtk::PACK_SHRINK);
  column->pack_start(
      *buildLinkCard("配置机器人设置", "配置机器人设置表单", [this] { openBotSettingsForm(); }),
      Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("指令管理"), Gtk::PACK_SHRINK);
  column->pack_start(
      *buildLinkCard("管理指令", "配置机器人指令", [this] { openInstructionList(); }),
      Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("快捷菜单设置"), Gtk::PACK_SHRINK);
  column->pack_start(
      *buildLinkCard("管理快捷菜单", "配置机器人快捷菜单", [this] { openMenuList(); }),
      Gtk::PACK_SHRINK);
  column->pack_start(*sectionLabel("事件订阅"), Gtk::PACK_SHRINK);
  column->pack_start(*buildEvents(), Gtk::PACK_SHRINK);
  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  // Must come before the show methods: a Gtk::Stack switches only to a child that is itself
  // visible, so selecting a view earlier would have no effect.
  show_all();
  showSubscription();
  showToken();
  showEvents();
  // A constructor cannot await, so the load is detached and brings its result in later through
  // showEvents.
  loadBotEventSubscriptions().detach();
}

BotDeveloperSettingsPage::~BotDeveloperSettingsPage() = default;

// False once the route is gone or closed. It reads a member, so a coroutine that resumes must
// first make sure the page still exists.
bool BotDeveloperSettingsPage::open() const {
  auto route = route_.lock();
  return route && route->isOpen();
}

Gtk::Widget* BotDeveloperSettingsPage::buildBasicInfo() {
  auto* box = card(0);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*ui::buildAvatar(avatarUrl_, kDevAvatarSize), Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>(nickname_);
  name->get_style_context()->add_class("bots-bot-name");
  name->set_xalign(0);
  // Ellipsizing lets the label shrink below its text width, so a long nickname cannot widen the
  // dialog.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  if (!introduction_.empty()) {
    auto* intro = Gtk::make_managed<Gtk::Label>(introduction_);
    intro->get_style_context()->add_class("bots-bot-intro");
    intro->set_xalign(0);
    intro->set_line_wrap(true);
    intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Caps the natural width at one character, so that a long introduction does not ask for its
    // full line length. The label still gets the row's width from the expanding parent and wraps
    // within it.
    intro->set_max_width_chars(1);
    texts->pack_start(*intro, Gtk::PACK_SHRINK);
  }
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* BotDeveloperSettingsPage::buildSubscription() {
  auto* box = card(kDevCardSpacing);

  // The strip sits in a column of its own, so that while hidden it leaves no gap.
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  warning_ = Gtk::make_managed<Gtk::Revealer>();
  warning_->set_transition_duration(kWarningAnimationMs);
  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  strip->get_style_context()->add_class("bots-warning");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  strip->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>("订阅接口请求失败，已暂停！");
  text->set_xalign(0);
  strip->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* restore = Gtk::make_managed<Gtk::Button>("恢复订阅");
  restore->get_style_context()->add_class("bots-small-button");
  restore->signal_clicked().connect([this] { restoreSubscription().detach(); });
  strip->pack_end(*restore, Gtk::PACK_SHRINK);
  // The gap belongs to the strip and folds away with the revealer: 10 pixels above the field label
  // while the warning is shown, 0 while it is hidden. Spacing on the outer column would remain in
  // both cases.
  strip->set_margin_bottom(kDevCardSpacing);
  warning_->add(*strip);
  top->pack_start(*warning_, Gtk::PACK_SHRINK);
  top->pack_start(*fieldLabel("订阅方式"), Gtk::PACK_SHRINK);
  box->pack_start(*top, Gtk::PACK_SHRINK);
  websocketRadio_ = Gtk::make_managed<Gtk::RadioButton>("使用长连接接收事件");
  httpRadio_ = Gtk::make_managed<Gtk::RadioButton>("将事件发送至开发者服务器");
  // One group makes the two choices exclusive; without it both could be active at once.
  httpRadio_->join_group(*websocketRadio_);
  for (auto [radio, value] : {std::pair{websocketRadio_, kSubscribeWebSocket},
                              std::pair{httpRadio_, kSubscribeHttp}}) {
    radio->get_style_context()->add_class("bots-radio-row");
    // The init captures copy the loop's structured bindings, which C++17 does not allow to be
    // captured by plain name; the handler outlives the loop, so it needs its own copies.
    radio->signal_toggled().connect([this, radio = radio, value = value] {
      // A switch emits toggled on both buttons, the one turned off and the one turned on. Testing
      // get_active() lets just the latter act, so choosing HTTP calls setSubscribeType(0) once.
      if (!syncing_ && radio->get_active()) setSubscribeType(value);
    });
    box->pack_start(*radio, Gtk::PACK_SHRINK);
  }

  addressStack_ = Gtk::make_managed<Gtk::Stack>();
  // Lets the stack take the height of the visible view instead of reserving that of the taller
  // one.
  addressStack_->set_vhomogeneous(false);
  auto* wsBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  wsBox->pack_start(*fieldLabel("WebSocket服务地址"), Gtk::PACK_SHRINK);
  wsValue_ = Gtk::make_managed<SecretValue>(true);
  wsBox->pack_start(*wsValue_, Gtk::PACK_SHRINK);
  addressStack_->add(*wsBox, kWebSocketView);
  auto* httpBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* httpTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  httpTitle->pack_start(*fieldLabel("开发者服务地址"), Gtk::PACK_SHRINK);
  auto* help = Gtk::make_managed<Gtk::Image>();
  help->set_from_icon_name("help-about-symbolic", Gtk::ICON_SIZE_MENU);
  help->get_style_context()->add_class("bots-field-label");
  httpTitle->pack_start(*help, Gtk::PACK_SHRINK);
  httpBox->pack_start(*httpTitle, Gtk::PACK_SHRINK);
  auto* linkBox = Gtk::make_managed<Gtk::Box>();
  linkBox->get_style_context()->add_class("bots-field");
  linkField_ = Gtk::make_managed<Gtk::Entry>();
  linkField_->set_has_frame(false);
  linkField_->set_placeholder_text("请填写 HTTP/HTTPS URL");
  // Filled once from the record. showSubscription does not touch the field, so typed text survives
  // switching between the two modes.
  linkField_->set_text(recordText(record_, "link"));
  linkBox->pack_start(*linkField_, Gtk::PACK_EXPAND_WIDGET);
  httpBox->pack_start(*linkBox, Gtk::PACK_SHRINK);
  addressStack_->add(*httpBox, kHttpView);
  box->pack_start(*addressStack_, Gtk::PACK_SHRINK);

  auto* save = Gtk::make_managed<Gtk::Button>("保存");
  save->get_style_context()->add_class("bots-primary-button");
  save->set_halign(Gtk::ALIGN_END);
  save->signal_clicked().connect([this] { saveSubscription().detach(); });
  box->pack_start(*save, Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* BotDeveloperSettingsPage::buildSendConfig() {
  auto* box = card(kDevCardSpacing);
  auto* tokenRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDevRowSpacing);
  auto* tokenLabel = Gtk::make_managed<Gtk::Label>("Token");
  tokenLabel->get_style_context()->add_class("bots-row-label");
  tokenLabel->set_xalign(0);
  tokenRow->pack_start(*tokenLabel, Gtk::PACK_SHRINK);
  tokenValue_ = Gtk::make_managed<SecretValue>(false);
  tokenRow->pack_start(*tokenValue_, Gtk::PACK_EXPAND_WIDGET);
  auto* reset = Gtk::make_managed<Gtk::Button>("重置");
  reset->get_style_context()->add_class("bots-small-button");
  reset->set_valign(Gtk::ALIGN_CENTER);
  reset->signal_clicked().connect([this] { confirmResetToken().detach(); });
  tokenRow->pack_start(*reset, Gtk::PACK_SHRINK);
  box->pack_start(*tokenRow, Gtk::PACK_SHRINK);
  box->pack_start(*divider(), Gtk::PACK_SHRINK);
  auto* apiRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDevRowSpacing);
  auto* apiLabel = Gtk::make_managed<Gtk::Label>("API接口");
  apiLabel->get_style_context()->add_class("bots-row-label");
  apiLabel->set_xalign(0);
  apiRow->pack_start(*apiLabel, Gtk::PACK_SHRINK);
  // Left empty here, like the other two secret values; showToken fills all three, since each
  // derives from the token.
  sendValue_ = Gtk::make_managed<SecretValue>(false);
  apiRow->pack_start(*sendValue_, Gtk::PACK_EXPAND_WIDGET);
  box->pack_start(*apiRow, Gtk::PACK_SHRINK);
  return box;
}

// Wraps a whole card in one tap area, so a press anywhere on it runs onTap. The callbacks passed
// in capture the page, and the card is a child of that page.
Gtk::Widget* BotDeveloperSettingsPage::buildLinkCard(const std::string& title,
                                                     const std::string& subtitle,
                                                     std::function<void()> onTap) {
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(onTap), title);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDevRowSpacing);
  box->get_style_context()->add_class("bots-card");
  box->get_style_context()->add_class("bots-card-tap");
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
  titleLabel->get_style_context()->add_class("bots-card-title");
  titleLabel->set_xalign(0);
  texts->pack_start(*titleLabel, Gtk::PACK_SHRINK);
  auto* subtitleLabel = Gtk::make_managed<Gtk::Label>(subtitle);
  subtitleLabel->get_style_context()->add_class("bots-card-subtitle");
  subtitleLabel->set_xalign(0);
  texts->pack_start(*subtitleLabel, Gtk::PACK_SHRINK);
  box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  box->pack_end(*rightArrow(), Gtk::PACK_SHRINK);
  tap->add(*box);
  return tap;
}

Gtk::Widget* BotDeveloperSettingsPage::buildEvents() {
  auto* box = card(0);
  eventsStack_ = Gtk::make_managed<Gtk::Stack>();
  // While the spinner is shown the card shrinks towards the minimum height below instead of
  // keeping the height of the hidden list.
  eventsStack_->set_vhomogeneous(false);
  eventsStack_->set_size_request(-1, kDevEventsMinHeight);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kDevSpinnerSize, kDevSpinnerSize);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  eventsStack_->add(*spinner, kEventsSpinner);
  eventGroups_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDevRowSpacing);
  std::string group;
  for (const BotEventType& type : botEventTypes()) {
    // A heading is added whenever the group differs from the previous type's, so types of one
    // group must be adjacent in botEventTypes(). Groups A, A, B give heading A, two rows, a
    // divider, heading B and one row; A, B, A would repeat heading A.
    if (group != type.group) {
      if (!group.empty()) eventGroups_->pack_start(*divider(), Gtk::PACK_SHRINK);
      group = type.group;
      auto* label = Gtk::make_managed<Gtk::Label>(group);
      label->get_style_context()->add_class("bots-event-group");
      label->set_xalign(0);
      eventGroups_->pack_start(*label, Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDevRowSpacing);
    row->get_style_context()->add_class("bots-event-row");
    auto* label = Gtk::make_managed<Gtk::Label>(type.label);
    label->set_xalign(0);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->set_tooltip_text(type.label);
    // The handler keeps its own copy of the name, so it does not depend on the lifetime of the
    // type entry.
    const std::string name = type.name;
    toggle->property_active().signal_changed().connect([this, toggle, name] {
      // The property also changes when showEvents calls set_active. Without the syncing_ test each
      // refresh would send edits to the server; the loading test drops changes made while a
      // request is pending.
      if (syncing_ || eventsLoading_) return;
      toggleBotEvent(name, toggle->get_active()).detach();
    });
    // Keyed by type name, which must be unique: a duplicate would replace the earlier pointer, and
    // showEvents would no longer update that switch.
    switches_[name] = toggle;
    row->pack_end(*toggle, Gtk::PACK_SHRINK);
    eventGroups_->pack_start(*row, Gtk::PACK_SHRINK);
  }
  eventsStack_->add(*eventGroups_, kEventsList);
  box->pack_start(*eventsStack_, Gtk::PACK_SHRINK);
  return box;
}

// Pushes linkStop_ and subscribeType_ into the widgets. A linkStop_ of exactly 1 reveals the
// warning, and any subscribeType_ other than 1 selects the HTTP radio and view. syncing_ is raised
// because set_active would otherwise re-enter setSubscribeType.
void BotDeveloperSettingsPage::showSubscription() {
  syncing_ = true;
  warning_->set_reveal_child(linkStop_ == 1);
  (subscribeType_ == kSubscribeWebSocket ? websocketRadio_ : httpRadio_)->set_active(true);
  addressStack_->set_visible_child(subscribeType_ == kSubscribeWebSocket ? kWebSocketView
                                                                         : kHttpView);
  syncing_ = false;
}

// The two addresses are built from the token, so this must run after every change of token_;
// otherwise they would go on showing the former one. Each SecretValue receives both the full text
// and its masked form.
void BotDeveloperSettingsPage::showToken() {
  const std::string ws = websocketAddress(token_);
  wsValue_->setValue(ws, maskedAddress(ws, token_));
  tokenValue_->setValue(token_, maskedSecret(token_));
  const std::string send = sendAddress(token_);
  sendValue_->setValue(send, maskedAddress(send, token_));
}

// Sets every switch from statuses_, also behind the spinner. A switch the user has just flipped
// therefore goes back to the last known status until the reload brings the new one.
void BotDeveloperSettingsPage::showEvents() {
  syncing_ = true;
  for (auto& [name, toggle] : switches_) toggle->set_active(eventSwitchOn(statuses_, name));
  eventsStack_->set_visible_child(eventsLoading_ ? kEventsSpinner : kEventsList);
  syncing_ = false;
}

bool BotDeveloperSettingsPage::warningShown() const { return warning_->get_reveal_child(); }

bool BotDeveloperSettingsPage::websocketViewShown() const {
  return addressStack_->get_visible_child_name() == kWebSocketView;
}

Gtk::Switch* BotDeveloperSettingsPage::eventSwitch(const std::string& eventType) const {
  // The switches still exist while loading but are covered by the spinner, so they are reported as
  // absent.
  if (eventsLoading_) return nullptr;
  auto it = switches_.find(eventType);
  return it == switches_.end() ? nullptr : it->second;
}

// Changes the page alone; the server learns of the choice when saveSubscription sends
// subscribeType_.
void BotDeveloperSettingsPage::setSubscribeType(std::int64_t type) {
  subscribeType_ = type;
  showSubscription();
}

// Shows the spinner, fetches the event list and shows the switches again. It also serves as the
// second half of toggleBotEvent.
core::Task<void> BotDeveloperSettingsPage::loadBotEventSubscriptions() {
  // Taken before the first suspension. alive_ is the owning pointer and dies with the page, so
  // this weak copy expires exactly when the members become unusable.
  std::weak_ptr<bool> alive = alive_;
  if (!open()) co_return;
  eventsLoading_ = true;
  showEvents();
  auto request = listBotEvents(botId_);
  const std::string body = co_await std::move(request);
  // The order matters: open() reads route_, so the expiry test has to short-circuit before it.
  if (alive.expired() || !open()) co_return;
  // An answer without usable statuses leaves the earlier ones in place, so the switches return to
  // what was last known.
  if (auto statuses = eventStatusesOf(body)) statuses_ = std::move(*statuses);
  // Must precede showEvents, which chooses between spinner and list by this flag.
  eventsLoading_ = false;
  showEvents();
}

// Sends 1 for on and 0 for off, then reloads. The spinner stays up across both requests, because
// eventsLoading_ is cleared by the reload and not here.
core::Task<void> BotDeveloperSettingsPage::toggleBotEvent(std::string eventType, bool on) {
  std::weak_ptr<bool> alive = alive_;
  if (!open()) co_return;
  eventsLoading_ = true;
  showEvents();
  // The answer is not read: the reload shows what the server holds.
  auto request = editBotEvent(botId_, eventType, on ? 1 : 0);
  co_await std::move(request);
  // Checking existence is enough at this point, since the reload makes its own test for an open
  // route.
  if (alive.expired()) co_return;
  auto reload = loadBotEventSubscriptions();
  co_await std::move(reload);
}

core::Task<void> BotDeveloperSettingsPage::confirmResetToken() {
  std::weak_ptr<bool> alive = alive_;
  ui::ConfirmDialogOptions options;
  options.variant = ui::AppDialogVariant::warning;
  options.message = kResetMessage;
  auto asking = ui::showConfirmDialog(*this, "view-refresh-symbolic", kResetTitle, "确认",
                                      std::move(options));
  const std::optional<bool> confirmed = co_await std::move(asking);
  // A dialog that closes without an answer counts as a refusal. The page may have been destroyed
  // while the question stood, so this is settled before botId_ is read.
  if (!confirmed.value_or(false) || alive.expired()) co_return;
  std::string body;
  {
    // Confined to this block, so the loading state ends once the body has arrived and before any
    // toast appears.
    app::LoadingScope loading;
    auto request = resetBotToken(botId_);
    body = co_await std::move(request);
  }
  auto answer = successfulAnswer(body);
  if (!answer) {
    // Uses nothing of the page, so a failed reset is reported even after the page has closed.
    app::showToast(answerMessage(body, kResetFailed));
    co_return;
  }
  if (alive.expired() || !open()) co_return;
  // The old token stays when the answer names none.
  auto data = answer->find("data");
  // The types are tested before reading, because get<std::string>() throws on any other JSON type.
  // An answer with {"data":{"token":"abc"}} sets token_ to "abc"; {"data":null} changes nothing.
  if (data != answer->end() && data->is_object()) {
    auto fresh = data->find("token");
    if (fresh != data->end() && fresh->is_string()) token_ = fresh->get<std::string>();
  }
  showToken();
  app::showToast(kResetDone);
}

// Sends the address together with the chosen mode and reports the outcome. After the await it uses
// just the local body, so it needs no alive check; any member access added there would need one.
core::Task<void> BotDeveloperSettingsPage::saveSubscription() {
  std::string body;
  {
    app::LoadingScope loading;
    // No check of the address: the field's text goes as it is, also while it is hidden.
    auto request = editSubscribedLink(botId_, linkField_->get_text(), subscribeType_);
    body = co_await std::move(request);
  }
  if (successfulAnswer(body)) {
    app::showToast(kLinkSaveDone);
  } else {
    app::showToast(answerMessage(body, kLinkSaveFailed));
  }
}

// Asks the server to resume the paused link. A failure is reported whether or not the page still
// exists; success is announced on an open page.
core::Task<void> BotDeveloperSettingsPage::restoreSubscription() {
  std::weak_ptr<bool> alive = alive_;
  std::string body;
  {
    app::LoadingScope loading;
    auto request = resetBotLink(botId_);
    body = co_await std::move(request);
  }
  if (!successfulAnswer(body)) {
    app::showToast(answerMessage(body, kRestoreFailed));
    co_return;
  }
  if (alive.expired() || !open()) co_return;
  // Set locally instead of fetching the record again; showSubscription then folds the warning
  // away.
  linkStop_ = 0;
  showSubscription();
  app::showToast(kRestoreDone);
}

// Closes this dialog and opens another in the same window. If the window or route is missing,
// nothing is closed or opened.
void BotDeveloperSettingsPage::replaceWith(const std::function<void(Gtk::Widget&)>& openNext) {
  // Looked up before the pop, while the page is still attached to its window. The locked route
  // likewise stays valid through its own pop.
  Gtk::Window* window = windowOf(*this);
  auto route = route_.lock();
  if (!window || !route) return;
  // The console's dialogs never stack: this one goes first.
  route->pop();
  openNext(*window);
}

// With no editor registered in the slot the button does nothing and this page stays open. The form
// gets fields taken from the record as it was passed in, not from later changes on the page.
void BotDeveloperSettingsPage::openBotSettingsForm() {
  auto& open = botConsoleSlots().openSettingsFormEditor;
  if (!open) return;
  nlohmann::json fields = settingFieldsOf(record_);
  const std::string botId = botId_;
  auto slot = open;
  // The lambda holds copies of slot, id and fields because it runs after the pop, when the page
  // may already be gone; capturing this would be unsafe.
  replaceWith([slot, botId, fields](Gtk::Widget& window) { slot(window, botId, fields); });
}

// An empty slot leaves the page open. The slot and id are copied because they are used after the
// pop.
void BotDeveloperSettingsPage::openInstructionList() {
  auto slot = botConsoleSlots().openInstructionList;
  if (!slot) return;
  const std::string botId = botId_;
  replaceWith([slot, botId](Gtk::Widget& window) { slot(window, botId); });
}

// Follows the same steps as openInstructionList with the quick menu slot.
void BotDeveloperSettingsPage::openMenuList() {
  auto slot = botConsoleSlots().openMenuList;
  if (!slot) return;
  const std::string botId = botId_;
  replaceWith([slot, botId](Gtk::Widget& window) { slot(window, botId); });
}

std::shared_ptr<ui::DialogRoute> openBotDeveloperSettings(Gtk::Widget& context,
                                                          nlohmann::json record) {
  // The page needs its route at construction, so it is made inside the builder that receives one.
  // The builder owns the record, and each call hands the page a copy, since a capture is const in
  // a non-mutable lambda.
  return ui::pushDialog(
      context,
      [record = std::move(record)](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BotDeveloperSettingsPage>(route, record);
      },
      {.barrierDismissible = true,
       .maxWidth = kDeveloperSettingsWidth,
       .maxHeight = kDeveloperSettingsHeight});
}

}  // namespace bots
