/*
 * Shows the account's devices from the state held by OnlineDevicesModel. The dialog builds a fixed
 * header and an empty body slot, then creates the model with three callbacks: redraw, test whether
 * the route is still open, and ask the user to confirm a sign-out. A redraw reads the state afresh
 * and replaces the subtitle text and the whole body with a spinner, an empty notice or a scrolling
 * list. A row's button hands its device id and position to the model; the dialog itself stores no
 * device data.
 */
#include "features/account/views/devices_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include "features/account/devices_api.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_parts.h"

namespace account {

namespace {

constexpr int kRowSpacing = 10;
constexpr int kIconSize = 24;
constexpr const char* kCheckIcon = "emblem-ok-symbolic";

// The palette argument stays unnamed because the colours are written as @names, which GTK looks up
// among the named colours of the loaded styles. A new rule must use a name that is defined there,
// or its colour will not resolve.
std::string devicesCss(const ui::AppPalette&) {
  std::string css;
  css += ".devices-card { background-color: @surface; border-radius: 12px; }\n";
  css +=
      ".devices-header { padding: 16px 16px 12px 20px;"
      " border-bottom: 1px solid @borderLight; }\n";
  css += ".devices-title { font-size: 17px; font-weight: bold; color: @textHeading; }\n";
  css += ".devices-grey { font-size: 12px; color: @textHint; }\n";
  css += ".devices-body { padding: 12px 16px 16px 16px; }\n";
  css +=
      ".device-row { background-color: @surfaceMuted; border-radius: 10px;"
      " border: 1px solid @borderLight; padding: 12px; }\n";
  // Symbolic icons are drawn in the CSS colour of their widget, so `color` is what tints them here
  // and in the check mark rule.
  css += ".device-row image.device-icon { color: @primary; }\n";
  css += ".device-name { font-size: 15px; font-weight: 600; color: @textPrimary; }\n";
  css +=
      ".device-current { background-color: alpha(@success, 0.12); border-radius: 9px;"
      " padding: 1px 8px; }\n";
  css += ".device-current label { color: @success; font-size: 11px; }\n";
  // The dot is an empty box, so the minimum size is what gives it any extent. A radius of 3px,
  // half of its 6px side, makes it round.
  css +=
      ".device-current-dot { background-color: @success; border-radius: 3px;"
      " min-width: 6px; min-height: 6px; }\n";
  css += "image.device-check { color: @success; }\n";
  css +=
      "button.device-offline { border: 1px solid @danger; border-radius: 8px;"
      " background: none; box-shadow: none; padding: 2px 14px; min-height: 28px; }\n";
  css += "button.device-offline label { color: @danger; font-size: 13px; }\n";
  css += ".devices-empty-title { font-size: 15px; color: @textSecondary; }\n";
  return css;
}

// There is no default case, so a compiler that checks enum switches can point out a newly added
// icon. `generic`, and a value outside the list, falls through to the name after the switch.
const char* iconName(DeviceIcon icon) {
  switch (icon) {
    case DeviceIcon::phone:
      return "phone-symbolic";
    case DeviceIcon::laptop:
      return "computer-symbolic";
    case DeviceIcon::globe:
      return "web-browser-symbolic";
    case DeviceIcon::generic:
      break;
  }
  return "video-display-symbolic";
}

Gtk::Label* deviceGreyLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("devices-grey");
  return label;
}

Gtk::Widget* currentDeviceBadge() {
  auto* pill = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  pill->get_style_context()->add_class("device-current");
  pill->set_valign(Gtk::ALIGN_CENTER);
  auto* dot = Gtk::make_managed<Gtk::Box>();
  dot->get_style_context()->add_class("device-current-dot");
  dot->set_valign(Gtk::ALIGN_CENTER);
  pill->pack_start(*dot, Gtk::PACK_SHRINK);
  pill->pack_start(*Gtk::make_managed<Gtk::Label>("当前"), Gtk::PACK_SHRINK);
  return pill;
}

// True only for an explicit "下线".
core::Task<bool> askOffline(Gtk::Widget* context) {
  ui::ConfirmDialogOptions options;
  options.danger = true;
  options.message = "确定要将该设备下线吗？";
  options.cancelText = "取消";
  auto ask = ui::showConfirmDialog(*context, "system-shutdown-symbolic", "确认下线", "下线",
                                   std::move(options));
  // An empty optional, meaning no answer was given, counts as a no, so the device is left signed
  // in.
  std::optional<bool> yes = co_await std::move(ask);
  co_return yes.value_or(false);
}

}  // namespace

OnlineDevicesDialog::OnlineDevicesDialog(ui::DialogRoute& route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), route_(route) {
  ui::ensureKitCss("account-devices", devicesCss);
  get_style_context()->add_class("devices-card");
  // The requested height equals the route's maxHeight, 560, so changing between spinner, notice
  // and list does not resize the dialog. The width is left open at -1 and capped by the route.
  set_size_request(-1, kDevicesDialogHeight);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->get_style_context()->add_class("devices-header");
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = Gtk::make_managed<Gtk::Label>("在线设备");
  title->set_xalign(0);
  title->get_style_context()->add_class("devices-title");
  titles->pack_start(*title, Gtk::PACK_SHRINK);
  subtitle_ = deviceGreyLabel("");
  titles->pack_start(*subtitle_, Gtk::PACK_SHRINK);
  header->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
  auto* close = Gtk::make_managed<ui::CloseChip>([this] { route_.pop(); });
  close->set_valign(Gtk::ALIGN_CENTER);
  header->pack_end(*close, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  bodySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bodySlot_->get_style_context()->add_class("devices-body");
  pack_start(*bodySlot_, Gtk::PACK_EXPAND_WIDGET);

  // Created after subtitle_ and bodySlot_, because rebuild() writes to both. The callbacks hold
  // `this`, so the model must not outlive the dialog.
  model_ = std::make_unique<OnlineDevicesModel>([this] { rebuild(); },
                                                [this] { return route_.isOpen(); },
                                                [this] { return askOffline(this); });
  // Draws the model's initial state once before start(), so the dialog has a body from the moment
  // it appears. model_ must already be assigned, since rebuild() reads the state through it.
  rebuild();
  show_all();
  model_->start();
}

// Drops the model while the rest of the dialog is still intact, since its callbacks reach back
// into these members.
OnlineDevicesDialog::~OnlineDevicesDialog() { model_.reset(); }

// Replaces the whole body instead of updating single rows, so no row can show older state than its
// neighbours. Pointers to body widgets must not be kept across this call.
void OnlineDevicesDialog::rebuild() {
  subtitle_->set_text(devicesSubtitle(model_->state()));
  for (Gtk::Widget* child : bodySlot_->get_children()) {
    bodySlot_->remove(*child);
    delete child;
  }
  bodySlot_->pack_start(*buildBody(), Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 widgets start hidden, and the constructor's show_all() does not reach widgets added by
  // later rebuilds.
  bodySlot_->show_all();
}

// Returns one managed widget, which rebuild() packs into the slot. The tests are ordered: `loaded`
// comes first, so an empty list is not reported as "no devices" before loading has finished.
Gtk::Widget* OnlineDevicesDialog::buildBody() {
  const OnlineDevicesState& s = model_->state();
  if (!s.loaded) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(kIconSize, kIconSize);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    return spinner;
  }
  if (s.devices.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconName(DeviceIcon::generic), Gtk::ICON_SIZE_DIALOG);
    icon->get_style_context()->add_class("devices-grey");
    empty->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* title = Gtk::make_managed<Gtk::Label>("暂无在线设备");
    title->get_style_context()->add_class("devices-empty-title");
    empty->pack_start(*title, Gtk::PACK_SHRINK);
    auto* hint = deviceGreyLabel("当前账号没有其他登录的设备");
    // Overrides the left alignment from deviceGreyLabel(), because this text sits centred under
    // the icon and title.
    hint->set_xalign(0.5);
    empty->pack_start(*hint, Gtk::PACK_SHRINK);
    return empty;
  }
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRowSpacing);
  for (std::size_t i = 0; i < s.devices.size(); ++i) {
    list->pack_start(*buildRow(s.devices[i], i), Gtk::PACK_SHRINK);
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Rows scroll vertically but not sideways, so a row has to fit the dialog's width; buildRow()
  // shortens the id for that reason.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*list);
  return scroll;
}

Gtk::Widget* OnlineDevicesDialog::buildRow(const proto::WSUserLoginData& device,
                                           std::size_t index) {
  const OnlineDevicesState& s = model_->state();
  // ownDeviceId is optional. While it is unset no row counts as this device, so no badge is drawn
  // and every row gets the sign-out button.
  const bool isCurrent = s.ownDeviceId && device.deviceid() == *s.ownDeviceId;
  // Busy is matched by position, not by id: with busyIndex 1 in a list of three, the second row
  // shows the spinner and the others keep their normal look.
  const bool busy = s.busyIndex && *s.busyIndex == index;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("device-row");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName(deviceIconForPlatform(device.platform())),
                           Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_pixel_size(kIconSize);
  icon->get_style_context()->add_class("device-icon");
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  auto* nameLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* name = Gtk::make_managed<Gtk::Label>(platformDisplayName(device.platform()));
  name->get_style_context()->add_class("device-name");
  nameLine->pack_start(*name, Gtk::PACK_SHRINK);
  if (isCurrent) nameLine->pack_start(*currentDeviceBadge(), Gtk::PACK_SHRINK);
  column->pack_start(*nameLine, Gtk::PACK_SHRINK);
  column->pack_start(*deviceGreyLabel("登录于 " + formatLoginTime(device.logintime())),
                     Gtk::PACK_SHRINK);
  auto* id = deviceGreyLabel(device.deviceid());
  // An id of any length is cut with an ellipsis at the end; without it, a long id would raise the
  // row's minimum width.
  id->set_ellipsize(Pango::ELLIPSIZE_END);
  id->set_single_line_mode(true);
  column->pack_start(*id, Gtk::PACK_SHRINK);
  row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  if (isCurrent) {
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name(kCheckIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    check->set_pixel_size(kIconSize);
    check->get_style_context()->add_class("device-check");
    check->set_valign(Gtk::ALIGN_CENTER);
    row->pack_end(*check, Gtk::PACK_SHRINK);
  } else {
    // This device gets a check mark instead of a button, so it cannot be signed out from its own
    // row.
    auto* offline = Gtk::make_managed<Gtk::Button>();
    offline->get_style_context()->add_class("device-offline");
    offline->set_valign(Gtk::ALIGN_CENTER);
    if (busy) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      offline->add(*spinner);
      // Insensitive and without a click handler, so a second request for this row cannot be
      // started while one is running.
      offline->set_sensitive(false);
    } else {
      offline->set_label("下线");
      // Copied because `device` refers into the model's state, which may have changed by the time
      // of the click. The index is captured with it and belongs to the list this row was built
      // from.
      const std::string deviceId = device.deviceid();
      offline->signal_clicked().connect(
          [this, deviceId, index] { model_->confirmDeviceOffline(deviceId, index); });
    }
    row->pack_end(*offline, Gtk::PACK_SHRINK);
  }
  return row;
}

std::shared_ptr<ui::DialogRoute> showOnlineDevicesDialog(Gtk::Widget& context) {
  // The builder returns a managed widget, so its container takes over its lifetime.
  return ui::pushDialog(context,
                        [](ui::DialogRoute& route) -> Gtk::Widget* {
                          return Gtk::make_managed<OnlineDevicesDialog>(route);
                        },
                        {.barrierDismissible = true,
                         .maxWidth = kDevicesDialogWidth,
                         .maxHeight = kDevicesDialogHeight});
}

}  // namespace account
