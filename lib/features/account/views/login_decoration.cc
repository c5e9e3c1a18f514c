/*
 * Paints the picture half of the sign-in page. The constructor loads both pictures once, and each
 * draw scales them again from the current sizes, so a resize needs no extra handling. A picture
 * that failed to load is a null pointer, and on_draw leaves that layer out.
 */
#include "features/account/views/login_decoration.h"

#include <gdkmm/general.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "ui/theme/assets.h"

namespace account {

namespace {

constexpr const char* kBackdrop = "images/login/login_bg.png";
constexpr const char* kIllustration = "images/login/login_image.png";
// The illustration is 1414 wide and lifted 286 from the bottom at a window 2160 high.
constexpr double kReferenceHeight = 2160.0;
constexpr double kIllustrationWidth = 1414.0;
constexpr double kIllustrationLift = 286.0;

// Turns a load error into a null pixbuf instead of letting the exception leave the constructor.
Glib::RefPtr<Gdk::Pixbuf> load(const char* relative) {
  try {
    return Gdk::Pixbuf::create_from_file(ui::assetPath(relative));
  } catch (const Glib::Error&) {
    return {};
  }
}

// Paints `picture` scaled to width w at (x, y), keeping its proportions.
void paintAtWidth(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& picture,
                  double x, double y, double w) {
  const double scale = w / picture->get_width();
  cr->save();
  cr->translate(x, y);
  cr->scale(scale, scale);
  Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
  cr->paint();
  cr->restore();
}

}  // namespace

LoginDecoration::LoginDecoration()
    : backdrop_(load(kBackdrop)), illustration_(load(kIllustration)) {
  set_hexpand(true);
  set_vexpand(true);
}

bool LoginDecoration::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  if (width <= 0 || height <= 0) return true;
  if (backdrop_) {
    // Cover the whole area, cropping what overflows.
    const double scale = std::max(width / backdrop_->get_width(), height / backdrop_->get_height());
    const double w = backdrop_->get_width() * scale;
    const double h = backdrop_->get_height() * scale;
    cr->save();
    cr->rectangle(0, 0, width, height);
    cr->clip();
    // For an area of 800 by 1000 and a picture of 1600 by 1000 the scale is max(0.5, 1) = 1, so x
    // is (800 - 1600) / 2 = -400 and equal parts are cut off left and right.
    paintAtWidth(cr, backdrop_, (width - w) / 2, (height - h) / 2, w);
    cr->restore();
  }
  if (illustration_) {
    double windowHeight = height;
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      windowHeight = window->get_allocated_height();
    }
    // In a window 1080 high the width is 1414 * 1080 / 2160 = 707 and the lift 143. A narrower
    // area caps the width, and the height follows it.
    const double w = std::min(width, kIllustrationWidth * windowHeight / kReferenceHeight);
    const double h = illustration_->get_height() * w / illustration_->get_width();
    const double lift = kIllustrationLift * windowHeight / kReferenceHeight;
    paintAtWidth(cr, illustration_, (width - w) / 2, height - lift - h, w);
  }
  return true;
}

}  // namespace account
