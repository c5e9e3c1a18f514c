// CallControlButton: a 60 by 60 circle holding an icon button (icon 26, tooltip = the label)
// above its white label, 6 apart, with 20 free on each side. The look is a CSS class:
// kCallButtonLight (a switch that is on), kCallButtonDark (off, screen sharing), kCallButtonRed,
// kCallButtonGreen.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core::rtc {
class VideoRenderer;
}

namespace calls {

inline constexpr char kCallButtonLight[] = "call-button-light";
inline constexpr char kCallButtonDark[] = "call-button-dark";
inline constexpr char kCallButtonRed[] = "call-button-red";
inline constexpr char kCallButtonGreen[] = "call-button-green";

class CallControlButton : public Gtk::Box {
 public:
  CallControlButton(const std::string& iconName, const std::string& label,
                    const std::string& look, std::function<void()> action);

  Gtk::Button& button() { return button_; }

 private:
  Gtk::Button button_;
  Gtk::Image icon_;
  Gtk::Label label_;
};

// The bottom band of the call screens (200 high, shaded), holding `status` (may be null) 20
// above a centred row of `buttons`, 40 above the bottom.
Gtk::Widget* callButtonBand(const std::vector<Gtk::Widget*>& buttons, Gtk::Widget* status);
// The ground of the ringing pages: the avatar (100) on dark grey for a voice call; for a
// video call the mirrored local preview while the camera is on, else a camera-off icon 30 %
// of the smaller side of `page`.
Gtk::Widget* ringingGround(bool isVideo, bool cameraOn,
                           const std::shared_ptr<core::rtc::VideoRenderer>& preview,
                           const std::string& avatarUrl, const Gtk::Widget& page);
// The camera switch of the ringing pages by the flag they show.
Gtk::Widget* cameraSwitchButton(bool cameraOn, std::function<void()> action);

// The calls' stylesheet (grounds, band, buttons, tip), added to the screen once.
void ensureCallStyles();

}  // namespace calls
