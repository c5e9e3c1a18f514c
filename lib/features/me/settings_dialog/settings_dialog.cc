/*
 * Builds the settings dialog and keeps its rows in step with state held elsewhere: the session
 * user, the theme, draft sync, the still-GIF flag, teen mode and the download folder. The
 * constructor makes the widgets first, then subscribes to the providers, then fills in the values.
 * A tap changes the shared state or opens another dialog, and redraw() copies the state back into
 * the widgets. Because setting a switch from code also fires its change signal, redrawing_ marks
 * those changes so that they are not taken for the user's. Folder picking is a coroutine run in
 * the dialog's task scope.
 */
#include "features/me/settings_dialog/settings_dialog.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "app/home/placeholders.h"
#include "app/neighbours/network_info.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/views/binding_dialog.h"
#include "features/account/views/deactivation_dialogs.h"
#include "features/account/views/devices_dialog.h"
#include "features/composer/draft_sync.h"
#include "features/files/chat_download.h"
#include "features/files/file_pickers.h"
#include "features/files/file_storage.h"
#include "features/me/developer_toggles_state.h"
#include "features/me/settings_dialog/settings_dialog_texts.h"
#include "features/me/teen_mode.h"
#include "features/me/theme_toggle.h"
#include "features/me/views/developer_toggles_page.h"
#include "features/me/views/message_sound_dialog.h"
#include "features/me/views/teen_mode_dialogs.h"
#include "ui/avatar/avatar.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/theme_mode.h"

namespace me {

namespace {

constexpr int kSettingsIconSize = 16;
constexpr int kSettingsTileSize = 28;
constexpr int kSettingsChevronSize = 16;
constexpr int kTeenTextGap = 5;
constexpr int kNetworkPlaceholderWidth = 420;
constexpr int kNetworkPlaceholderHeight = 320;
constexpr char kMoonIcon[] = "weather-clear-night-symbolic";
constexpr char kSunIcon[] = "weather-clear-symbolic";

// The palette argument is not read: theme colours are written as @ names, which GTK looks up when
// it applies the style. The few literal colours, such as the chevron's grey, are therefore the
// same in both themes.
std::string settingsDialogCss(const ui::AppPalette&) {
  std::string css;
  css += ".settings-dialog { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".settings-title-row { padding: 16px 20px 12px 20px; }\n";
  css += ".settings-title { font-size: 20px; font-weight: 700; color: @textHeading; }\n";
  css += ".settings-list { padding: 4px 12px 16px 12px; }\n";
  css +=
      ".settings-section { font-size: 12px; font-weight: 600; letter-spacing: 0.5px;"
      " color: @textTertiary; padding: 14px 8px 6px 8px; }\n";
  css += ".settings-row { padding: 8px; border-radius: 8px; }\n";
  css += ".settings-row.hovered { background-color: @hoverBackground; }\n";
  css +=
      ".settings-icon-tile { background-color: @primarySoft; border-radius: 6px;"
      " color: @primary; }\n";
  css += ".settings-row-title { font-size: 14px; color: @textPrimary; }\n";
  css += ".settings-row-second { font-size: 12px; color: @textTertiary; }\n";
  css += ".settings-account-text { font-size: 13px; font-weight: 500; color: @primary; }\n";
  css += ".settings-teen-off { font-size: 13px; color: #9E9E9E; }\n";
  css += ".settings-teen-on { font-size: 13px; font-weight: 500; color: @primary; }\n";
  css += ".settings-chevron { color: #9CA3AF; }\n";
  // The switches at 0.8 of their usual size.
  css +=
      "switch.settings-switch { min-width: 38px; min-height: 20px; font-size: 0;"
      " background-image: none; background-color: @progressTrack; border-color: @border; }\n";
  css += "switch.settings-switch:checked { background-color: @primary; border-color: @primary; }\n";
  css +=
      "switch.settings-switch slider { min-width: 18px; min-height: 18px; background-image: none;"
      " background-color: #FFFFFF; border: 1px solid @border; }\n";
  css +=
      "button.settings-theme-button { background: none; border: none; box-shadow: none;"
      " padding: 4px; min-height: 0; min-width: 0; color: @primary; }\n";
  css += "button.settings-theme-button:hover { background-color: @hoverBackground; }\n";
  return css;
}

Gtk::Label* settingsLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  // GTK centres a label's text in its space by default; 0 puts it at the left edge, so headings
  // and titles line up.
  label->set_xalign(0);
  return label;
}

Gtk::Image* settingsChevron() {
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->set_pixel_size(kSettingsChevronSize);
  chevron->get_style_context()->add_class("settings-chevron");
  return chevron;
}

// A row's line: the icon on its tile, the title (with `second` below it when asked for) and
// `end` on the right.
Gtk::Box* settingsLine(const char* iconName, const char* title, Gtk::Widget* end,
                       Gtk::Label** second = nullptr) {
  // Every widget here is managed, so the container it is packed into owns it. The returned line
  // has no owner until the caller packs it into a list or a row.
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  line->get_style_context()->add_class("settings-row");
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("settings-icon-tile");
  tile->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kSettingsIconSize);
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  tile->set_size_request(kSettingsTileSize, kSettingsTileSize);
  tile->set_center_widget(*icon);
  line->pack_start(*tile, Gtk::PACK_SHRINK);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  texts->pack_start(*settingsLabel(title, "settings-row-title"), Gtk::PACK_SHRINK);
  // `second` is an out parameter: the caller receives the label and fills it in later, as redraw()
  // does with the folder path.
  if (second) {
    *second = settingsLabel("", "settings-row-second");
    (*second)->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    // Shown only while it has a text (the owner decides).
    (*second)->set_no_show_all(true);
    texts->pack_start(**second, Gtk::PACK_SHRINK);
  }
  // The texts take all spare width, which pushes `end` to the right edge of the row.
  line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  if (end) {
    end->set_valign(Gtk::ALIGN_CENTER);
    line->pack_end(*end, Gtk::PACK_SHRINK);
  }
  return line;
}

// Wraps a finished line in a tap area and appends it to the list. The line itself is the hover
// target, because the highlight rule is written for .settings-row.hovered and that class sits on
// the line, not on the tap area.
ui::TapArea* clickableSettingsRow(Gtk::Box& list, Gtk::Box* line, const char* title,
                                  std::function<void()> onTap) {
  auto* row = Gtk::make_managed<ui::TapArea>(std::move(onTap), title);
  row->add(*line);
  row->setHoverTarget(*line);
  list.pack_start(*row, Gtk::PACK_SHRINK);
  return row;
}

void addSettingsSection(Gtk::Box& list, const char* heading) {
  list.pack_start(*settingsLabel(heading, "settings-section"), Gtk::PACK_SHRINK);
}

Gtk::Switch* settingsSwitch(const char* name) {
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->get_style_context()->add_class("settings-switch");
  toggle->set_tooltip_text(name);
  return toggle;
}

// The download folder as the files feature resolves it now; none when that fails.
std::optional<std::string> lookUpStorageFolder() {
  // redraw() calls this between setting and clearing redrawing_. Turning a failed lookup into none
  // lets it carry on to the end; an exception passing through would leave the flag set, and the
  // switches would then ignore the user.
  try {
    return files::resolveDownloadDirectory();
  } catch (const std::exception& e) {
    core::appLog(std::string("[settings] download folder lookup failed: ") + e.what());
  }
  return std::nullopt;
}

GtkWindow* windowOfSettings(Gtk::Widget* widget) {
  if (!widget) return nullptr;
  // For a widget that is not in a window, get_toplevel() returns its topmost ancestor, which need
  // not be a window; the cast then gives null.
  auto* top = dynamic_cast<Gtk::Window*>(widget->get_toplevel());
  return top ? top->gobj() : nullptr;
}

}  // namespace

// `parent` is used only to find the window before the first suspension, so it need not outlive the
// picker. False means that no folder was chosen and nothing was written. The path is stored only
// when the preferences store is already open.
core::Task<bool> chooseStorageFolder(Gtk::Widget* parent) {
  auto picking = files::pickDirectoryPath(windowOfSettings(parent));
  std::optional<std::string> chosen = co_await std::move(picking);
  if (!chosen) co_return false;
  if (auto store = core::preferencesStore()) store->setString(files::kFileStoragePathKey, *chosen);
  co_return true;
}

// The order matters: the listeners and both redraw calls write to widgets that buildTitle and
// buildRows create, so those run first. The rows start with empty texts and unset switches, and
// the two calls at the end give them their first values.
SettingsDialog::SettingsDialog(core::Container& container, std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), route_(std::move(route)) {
  ui::ensureKitCss("me-settings-dialog", settingsDialogCss);
  get_style_context()->add_class("settings-dialog");
  set_size_request(kSettingsDialogWidth, kSettingsDialogHeight);
  buildTitle();
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling, the content's minimum width counts towards the dialog's. Long
  // texts in the rows must therefore be able to shrink, which is why the email and the folder path
  // are ellipsized.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->get_style_context()->add_class("settings-list");
  scroller->add(*list);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  buildRows(*list);

  themeSub_ =
      container_.get(ui::themeModeProvider)->listen([this](ui::ChatThemeMode) { redraw(); });
  draftSub_ = container_.get(composer::draftSyncProvider)->listen([this](bool) { redraw(); });
  // Teen mode has its own listener and its own drawing method, so a change there does not repeat
  // the folder lookup that redraw() makes.
  auto teen = container_.get(teenModeProvider);
  teenSub_ = teen->listen([this](bool on) { redrawTeenText(on); });
  // The folder line is marked no-show-all and stays hidden through this call; redraw() shows it if
  // there is a path.
  show_all();
  redraw();
  redrawTeenText(teen->state());
}

void SettingsDialog::buildTitle() {
  // A box has no window of its own to receive input in GTK 3, so the event box around the title
  // row supplies one for the gesture.
  titleArea_ = Gtk::make_managed<Gtk::EventBox>();
  titleArea_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::TOUCH_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->get_style_context()->add_class("settings-title-row");
  row->pack_start(*settingsLabel(kSettingsTitle, "settings-title"), Gtk::PACK_SHRINK);
  titleArea_->add(*row);
  // Only a long press does anything here; a plain click is ignored.
  longPress_ = Gtk::GestureLongPress::create(*titleArea_);
  // A GTK 3 widget does not own the gestures attached to it, so longPress_ has to hold the
  // reference for as long as the press should work.
  longPress_->signal_pressed().connect(
      [this](double, double) { showDeveloperTogglesPage(*this, container_); });
  pack_start(*titleArea_, Gtk::PACK_SHRINK);
}

// Adds the sections from top to bottom and keeps pointers to the widgets that are redrawn later.
// The texts are left empty and the switches untouched here, since redraw() and redrawTeenText()
// are what set them.
void SettingsDialog::buildRows(Gtk::Box& list) {
  addSettingsSection(list, "账号与安全");
  phoneText_ = settingsLabel("", "settings-account-text");
  phoneRow_ = clickableSettingsRow(list, settingsLine("phone-symbolic", "电话", phoneText_), "电话",
                                   [this] { openBinding(true); });
  emailText_ = settingsLabel("", "settings-account-text");
  // Cutting the middle keeps both the start of the address and the end of its domain readable.
  emailText_->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  emailRow_ = clickableSettingsRow(list, settingsLine("mail-unread-symbolic", "邮箱", emailText_),
                                   "邮箱", [this] { openBinding(false); });

  addSettingsSection(list, "通用");
  themeButton_ = Gtk::make_managed<Gtk::Button>();
  themeButton_->get_style_context()->add_class("settings-theme-button");
  themeButton_->set_tooltip_text("深色模式");
  themeIcon_ = Gtk::make_managed<Gtk::Image>();
  themeIcon_->set_pixel_size(kSettingsIconSize + 2);
  themeButton_->add(*themeIcon_);
  // The handler does not touch the icon: the theme provider's listener calls redraw(), which picks
  // it. A theme change made elsewhere thus updates the button in the same way.
  themeButton_->signal_clicked().connect([this] { toggleDarkMode(container_); });
  list.pack_start(*settingsLine("display-brightness-symbolic", "深色模式", themeButton_),
                  Gtk::PACK_SHRINK);
  soundRow_ = clickableSettingsRow(
      list,
      settingsLine("preferences-system-notifications-symbolic", "消息提示音", settingsChevron()),
      "消息提示音", [this] { showMessageSoundDialog(*this, container_); });
  devicesRow_ =
      clickableSettingsRow(list, settingsLine("computer-symbolic", "在线设备", settingsChevron()),
                           "在线设备", [this] { account::showOnlineDevicesDialog(*this); });

  addSettingsSection(list, "偏好");
  draftSwitch_ = settingsSwitch("草稿同步");
  draftSwitch_->property_active().signal_changed().connect([this] {
    // The signal fires for set_active() as well as for the user's click. Without this test,
    // redraw() would send the state it has just read back to the provider as a new choice.
    if (redrawing_) return;
    container_.get(composer::draftSyncProvider)->setEnabled(draftSwitch_->get_active());
  });
  list.pack_start(*settingsLine("emblem-synchronizing-symbolic", "草稿同步", draftSwitch_),
                  Gtk::PACK_SHRINK);
  gifSwitch_ = settingsSwitch("关闭动态头像");
  gifSwitch_->property_active().signal_changed().connect([this] {
    // Here the guard also stops the toast: opening the dialog with the flag already on moves the
    // switch from off to on in redraw(), which would otherwise announce a change nobody made.
    if (redrawing_) return;
    setGifAvatarStatic(gifSwitch_->get_active());
    // The dialog has no listener on the still-GIF flag, so the handler redraws by itself. The
    // switch already has the new value by then, and the nested call leaves redrawing_ false again.
    redraw();
    app::showToast(kGifStaticToast);
  });
  list.pack_start(*settingsLine("image-missing-symbolic", "关闭动态头像", gifSwitch_),
                  Gtk::PACK_SHRINK);

  addSettingsSection(list, "存储与网络");
  // settingsLine sets folderText_ through its last argument, so the label exists before the first
  // redraw(). The picker runs as a task because it waits for the user.
  folderRow_ = clickableSettingsRow(
      list, settingsLine("folder-symbolic", "文件保存目录", settingsChevron(), &folderText_),
      "文件保存目录", [this] { tasks_.spawn(pickFolder()); });
  networkRow_ = clickableSettingsRow(
      list, settingsLine("network-wireless-symbolic", kNetworkInfoTitle, settingsChevron()),
      kNetworkInfoTitle, [this] { openNetworkInfo(*this, container_); });

  addSettingsSection(list, "其他");
  auto* teenEnd = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTeenTextGap);
  // Starts with the off class; redrawTeenText() swaps it if the mode is on.
  teenText_ = settingsLabel("", "settings-teen-off");
  teenEnd->pack_start(*teenText_, Gtk::PACK_SHRINK);
  teenEnd->pack_start(*settingsChevron(), Gtk::PACK_SHRINK);
  teenRow_ = clickableSettingsRow(list, settingsLine("face-smile-symbolic", "青少年模式", teenEnd),
                                  "青少年模式", [this] { showTeenModeDialog(*this, container_); });
  deactivateRow_ = clickableSettingsRow(
      list, settingsLine("avatar-default-symbolic", "账号注销", settingsChevron()), "账号注销",
      [this] { account::showDeactivateAccountDialog(*this); });
}

// Reads the name back from the widget, so it tells what is drawn: the moon or the sun once
// redraw() has run.
std::string SettingsDialog::themeIconName() const { return themeIcon_->get_icon_name(); }

// Copies the current state into every row except teen mode and may be called at any time after the
// rows are built. Everything is read afresh, so callers need not say what changed. The folder is
// looked up on each call too, even when only the theme has changed.
void SettingsDialog::redraw() {
  // Must be set before the first set_active() below and cleared after the last, because the change
  // handlers run inside those calls.
  redrawing_ = true;
  phoneText_->set_text(phoneRowText(core::currentUser.phone()));
  emailText_->set_text(emailRowText(core::currentUser.email()));
  const bool dark = container_.get(ui::themeModeProvider)->state() == ui::ChatThemeMode::dark;
  themeIcon_->set_from_icon_name(dark ? kMoonIcon : kSunIcon, Gtk::ICON_SIZE_BUTTON);
  draftSwitch_->set_active(container_.get(composer::draftSyncProvider)->state());
  gifSwitch_->set_active(ui::gifAvatarStatic());
  folderText_->set_text(storageFolderText(lookUpStorageFolder()));
  // An empty line takes no room, so the title sits in the middle of its row.
  folderText_->set_visible(!folderText_->get_text().empty());
  redrawing_ = false;
}

void SettingsDialog::redrawTeenText(bool on) {
  teenText_->set_text(on ? kTeenModeOnText : kTeenModeOffText);
  auto style = teenText_->get_style_context();
  // Removes the opposite class before adding the new one, so the label never carries both and the
  // two colour rules cannot compete. Repeating the call with the same value changes nothing.
  style->remove_class(on ? "settings-teen-off" : "settings-teen-on");
  style->add_class(on ? "settings-teen-on" : "settings-teen-off");
}

// Uses members after the await, so it must not run on once the dialog is gone; the folder row
// starts it through tasks_ and not on its own.
core::Task<void> SettingsDialog::pickFolder() {
  // A second tap while the picker is open ends here, so only one picker is shown at a time.
  if (picking_) co_return;
  picking_ = true;
  auto choosing = chooseStorageFolder(this);
  const bool chosen = co_await std::move(choosing);
  picking_ = false;
  // After a cancel nothing was stored, so the path on screen still holds.
  if (chosen) redraw();
}

void SettingsDialog::openBinding(bool phone) {
  // The value already bound, possibly empty, goes through bindingModeFor to choose the mode in
  // which the binding dialog opens.
  const std::string bound = phone ? core::currentUser.phone() : core::currentUser.email();
  // Null once the settings route is gone; it is handed on to the binding dialog as it is.
  auto settings = route_.lock();
  if (phone) {
    account::showPhoneBindingDialog(*this, bindingModeFor(bound), settings);
  } else {
    account::showEmailBindingDialog(*this, bindingModeFor(bound), settings);
  }
}

std::shared_ptr<ui::DialogRoute> showSettingsDialog(Gtk::Widget& context,
                                                    core::Container& container) {
  // The builder and the dialog keep a reference to `container`, which must therefore outlive the
  // dialog. The dialog gets its route only as a weak pointer, so a widget shown by the route does
  // not keep that route alive in turn.
  return ui::pushDialog(context,
                        [&container](ui::DialogRoute& route) -> Gtk::Widget* {
                          return Gtk::make_managed<SettingsDialog>(container,
                                                                   route.weak_from_this());
                        },
                        {.barrierDismissible = true,
                         .maxWidth = kSettingsDialogWidth,
                         .maxHeight = kSettingsDialogHeight});
}

void openNetworkInfo(Gtk::Widget& context, core::Container& container) {
  // The slot is read at every call, so an opener put there later is used from the next tap on;
  // while it is empty, a placeholder page of fixed size opens instead.
  if (auto& open = app::networkInfoSlot().open) {
    // The window is null when `context` is not inside one, so an opener has to accept that.
    open(dynamic_cast<Gtk::Window*>(context.get_toplevel()), container);
    return;
  }
  ui::pushDialog(context,
                 [](ui::DialogRoute&) -> Gtk::Widget* {
                   auto* page = Gtk::make_managed<app::PlaceholderPage>(kNetworkInfoTitle);
                   page->set_size_request(kNetworkPlaceholderWidth, kNetworkPlaceholderHeight);
                   return page;
                 },
                 {.barrierDismissible = true,
                  .maxWidth = kNetworkPlaceholderWidth,
                  .maxHeight = kNetworkPlaceholderHeight});
}

}  // namespace me
