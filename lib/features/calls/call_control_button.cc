/*
 * Supplies the shared pieces of the call screens: the style sheet, the round labelled button, the
 * band that holds such buttons, and the background shown while a call rings. Creating a
 * CallControlButton installs the styles, and its look class picks the colours from them.
 * callButtonBand lays out finished buttons with an optional status above them. ringingGround and
 * cameraSwitchButton choose what to build from the camera state passed in and do not follow later
 * changes.
 */
#include "features/calls/call_control_button.h"

#include <algorithm>

#include "ui/avatar/avatar.h"
#include "features/calls/in_call_page.h"
#include "ui/images/video_view.h"

namespace calls {
namespace {

// Twice the 30px border-radius of .call-button-circle; the two have to change together for the
// button to stay a circle.
constexpr int kCircle = 60;
constexpr int kIconSize = 26;
constexpr int kLabelGap = 6;
constexpr int kSideSpace = 20;
constexpr int kBandHeight = 200;
constexpr int kBandBottom = 40;
constexpr int kStatusGap = 20;
constexpr int kRingingAvatarSize = 100;
constexpr double kCameraOffShare = 0.3;
constexpr int kCameraOffFallback = 120;

// The colour rules match a circle inside a parent with a look class, so the look belongs on the
// outer box and call-button-circle on the button within it.
constexpr char kCallCss[] = R"(
.call-ground { background-color: rgba(0,0,0,0.54); }
.call-dark-ground { background-color: #262626; }
.call-band { background-image: linear-gradient(to bottom, rgba(0,0,0,0), rgba(0,0,0,0.5)); }
.call-button-circle { border-radius: 30px; border: none; box-shadow: none; padding: 0; }
.call-button-light .call-button-circle { background: #f5f5f5; color: #171717; }
.call-button-dark .call-button-circle { background: rgba(0,0,0,0.5); color: #ffffff; }
.call-button-red .call-button-circle { background: #DC2626; color: #ffffff; }
.call-button-green .call-button-circle { background: #16A34A; color: #ffffff; }
.call-button-label { color: #ffffff; font-size: 12px; }
.call-status { color: #ffffff; }
.call-tip { border-radius: 8px; color: #ffffff;
  background-image: linear-gradient(to right, rgba(37,99,235,0.9), rgba(59,130,246,0.7)); }
.call-tip label { font-size: 13px; font-weight: 500; }
.call-top-button { color: #ffffff; background: none; border: none; box-shadow: none; }
.floating-call { background-color: #000000; border-radius: 5px; }
)";

}  // namespace

// Adds the sheet once for the whole screen; without the flag each button would add another
// provider. With no default screen yet it returns with the flag still false, so a later call tries
// again.
void ensureCallStyles() {
  static bool added = false;
  auto screen = Gdk::Screen::get_default();
  if (added || !screen) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(kCallCss);
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  added = true;
}

// look should be one of the call-button-* colour classes in the sheet, such as call-button-red.
// The label text doubles as the tooltip.
CallControlButton::CallControlButton(const std::string& iconName, const std::string& label,
                                     const std::string& look, std::function<void()> action)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kLabelGap), label_(label) {
  ensureCallStyles();
  get_style_context()->add_class(look);
  set_margin_start(kSideSpace);
  set_margin_end(kSideSpace);
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(kIconSize);
  button_.set_image(icon_);
  button_.set_size_request(kCircle, kCircle);
  // Without this the vertical box would stretch the button to the width of a longer label, and the
  // circle would become an oval.
  button_.set_halign(Gtk::ALIGN_CENTER);
  button_.set_tooltip_text(label);
  button_.get_style_context()->add_class("call-button-circle");
  button_.signal_clicked().connect(std::move(action));
  label_.get_style_context()->add_class("call-button-label");
  pack_start(button_, false, false);
  pack_start(label_, false, false);
  show_all();
}

// The buttons must not be null, while status may be. With labels no wider than the circle, each
// button takes 60 px plus 20 px on both sides, so three of them make a row of 300 px.
Gtk::Widget* callButtonBand(const std::vector<Gtk::Widget*>& buttons, Gtk::Widget* status) {
  auto* band = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kStatusGap);
  band->get_style_context()->add_class("call-band");
  band->set_valign(Gtk::ALIGN_END);
  band->set_size_request(-1, kBandHeight);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->set_margin_bottom(kBandBottom);
  for (Gtk::Widget* button : buttons) row->pack_start(*button, false, false);
  // pack_end fills from the bottom up: the row goes in first and stays lowest, and the status
  // lands 20 px above the row's margin.
  band->pack_end(*row, false, false);
  if (status) band->pack_end(*status, false, false);
  return band;
}

// A voice call gets the avatar and ignores cameraOn and preview. A video call gets the live
// preview with the camera on, or a crossed-out camera icon with it off.
Gtk::Widget* ringingGround(bool isVideo, bool cameraOn,
                           const std::shared_ptr<core::rtc::VideoRenderer>& preview,
                           const std::string& avatarUrl, const Gtk::Widget& page) {
  if (!isVideo) {
    auto* ground = Gtk::make_managed<Gtk::EventBox>();
    ground->get_style_context()->add_class("call-dark-ground");
    auto* avatar = Gtk::manage(ui::buildAvatar(avatarUrl, kRingingAvatarSize));
    avatar->set_halign(Gtk::ALIGN_CENTER);
    avatar->set_valign(Gtk::ALIGN_CENTER);
    ground->add(*avatar);
    return ground;
  }
  if (cameraOn) {
    return callVideo(preview, true);
  }
  auto* ground = Gtk::make_managed<Gtk::EventBox>();
  ground->get_style_context()->add_class("call-dark-ground");
  const int side = std::min(page.get_allocated_width(), page.get_allocated_height());
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("camera-disabled-symbolic", Gtk::ICON_SIZE_DIALOG);
  // A page that has not been laid out yet reports a size of 1 by 1, which would shrink the icon to
  // nothing, so 120 px is used then. A 1280 by 720 page gives 720 * 0.3 = 216 px. The size is
  // taken once and does not follow a later resize.
  icon->set_pixel_size(side > 1 ? static_cast<int>(side * kCameraOffShare) : kCameraOffFallback);
  ground->add(*icon);
  return ground;
}

// The icon and colour show the present state, while the label names what a press will do: with the
// camera on, the light button offers to turn it off. The caller needs a new button after the state
// changes.
Gtk::Widget* cameraSwitchButton(bool cameraOn, std::function<void()> action) {
  if (cameraOn) {
    return Gtk::make_managed<CallControlButton>("camera-web-symbolic", "关闭摄像头",
                                                kCallButtonLight, std::move(action));
  }
  return Gtk::make_managed<CallControlButton>("camera-disabled-symbolic", "打开摄像头",
                                              kCallButtonDark, std::move(action));
}

}  // namespace calls
