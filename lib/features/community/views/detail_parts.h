// Small pieces the post page's widgets share: asset pictures, the avatar that opens the user
// card at the pointer, and the page's CSS.
#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>

#include <functional>
#include <string>

#include "ui/theme/palette.h"

namespace community {

// The page's CSS classes, added once.
void ensurePostDetailCss();

// A picture of the assets folder at size x size (nothing shown when it cannot be read).
Gtk::Image* assetPicture(const std::string& asset, int size);
// A one-colour icon of the assets folder.
Gtk::Image* tintedPicture(const std::string& asset, int size, ui::Argb color);

// An avatar of `size`; a press reports the pointer in the coordinates of its window.
class PressableAvatar : public Gtk::EventBox {
 public:
  PressableAvatar(const std::string& url, int size, std::function<void(double, double)> onPress);
  // Presses as the pointer would, at the avatar's centre (tests, keyboard).
  void press();

 protected:
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  std::function<void(double, double)> onPress_;
};

}  // namespace community
