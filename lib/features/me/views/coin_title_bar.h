// The title bar the coin dialogs share: full width, a violet gradient, the bold title
// centred with 15 above and below. It has no close button: the dialogs close by a click
// outside them.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace me {

// The coin dialogs' size and corners.
inline constexpr int kCoinDialogWidth = 600;
inline constexpr int kCoinDialogHeight = 500;
inline constexpr double kCoinDialogRadius = 12;

class CoinTitleBar : public Gtk::Box {
 public:
  explicit CoinTitleBar(const std::string& title);
  std::string title() const { return label_.get_text(); }

 private:
  Gtk::Label label_;
};

}  // namespace me
