#include "ui/avatar/badged_avatar.h"

#include <atk/atk.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/common/draw.h"
#include "ui/theme/palette.h"

namespace ui {

namespace {

constexpr double kDotRadius = 8;
constexpr double kPillRadius = 10;
constexpr double kBorderWidth = 1.6;
constexpr double kPillPadding = 4;
constexpr double kPillFontSize = 9;
constexpr int kPillOverflowLimit = 100;

Glib::RefPtr<Pango::Layout> pillLayout(Gtk::Widget& w, const std::string& text) {
  auto layout = w.create_pango_layout(text);
  Pango::FontDescription font = w.get_style_context()->get_font();
  font.set_absolute_size(kPillFontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(600));
  layout->set_font_description(font);
  return layout;
}

}  // namespace

std::string badgeText(int count) {
  return count < kPillOverflowLimit ? std::to_string(count) : "99+";
}

BadgedAvatar::BadgedAvatar(const std::string& url, bool showBadge, BadgeOptions options) {
  set_has_window(false);
  get_style_context()->add_class("badged-avatar");
  add(*buildAvatar(url, kBadgedAvatarSize, {options.thumbWidth, options.thumbHeight}));
  setBadge(showBadge, options.count);
}

void BadgedAvatar::setBadge(bool showBadge, int count) {
  const Badge badge = !showBadge ? Badge::none : count < 1 ? Badge::dot : Badge::pill;
  std::string text = badge == Badge::pill ? badgeText(count) : "";
  if (badge == badge_ && text == text_) return;
  const bool clipChanges = (badge == Badge::pill) != (badge_ == Badge::pill);
  badge_ = badge;
  text_ = std::move(text);
  pillText_.reset();
  // The drawn count is text too: the accessibility tree gets it as the widget's name.
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), text_.c_str());
  if (clipChanges) {
    queue_resize();
  } else {
    queue_draw();
  }
}

void BadgedAvatar::badgeRect(double& x, double& y, double& w, double& h) const {
  y = 0;
  if (badge_ == Badge::dot) {
    w = h = kBadgeDotSize;
    x = kBadgedAvatarSize - w;
    return;
  }
  int tw = 0, th = 0;
  pillTextSize(tw, th);
  w = std::max<double>(kBadgePillMin, tw + 2 * kPillPadding);
  h = std::max<double>(kBadgePillMin, th);
  x = kBadgedAvatarSize + kBadgePillOverhang - w;
}

void BadgedAvatar::pillTextSize(int& width, int& height) const {
  if (!pillText_) {
    pillText_ = pillLayout(const_cast<BadgedAvatar&>(*this), text_);
    pillText_->get_pixel_size(pillTextWidth_, pillTextHeight_);
  }
  width = pillTextWidth_;
  height = pillTextHeight_;
}

void BadgedAvatar::on_style_updated() {
  Gtk::Bin::on_style_updated();
  // The pill's font follows the style.
  pillText_.reset();
}

void BadgedAvatar::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = kBadgedAvatarSize;
}

void BadgedAvatar::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kBadgedAvatarSize;
}

void BadgedAvatar::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Allocation inner(allocation.get_x(), allocation.get_y(), kBadgedAvatarSize,
                        kBadgedAvatarSize);
  if (Gtk::Widget* c = get_child()) c->size_allocate(inner);
  // The pill hangs past the right edge: the drawing area grows by that much.
  Gtk::Allocation clip = allocation;
  if (badge_ == Badge::pill) clip.set_width(allocation.get_width() + kBadgePillOverhang);
  set_clip(clip);
}

bool BadgedAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Bin::on_draw(cr);
  if (badge_ == Badge::none) return false;
  cairo_t* c = cr->cobj();
  double x, y, w, h;
  badgeRect(x, y, w, h);
  const double radius = badge_ == Badge::dot ? kDotRadius : kPillRadius;
  roundedRectanglePath(c, x, y, w, h, radius);
  setSourceArgb(c, kBadgeRed);
  cairo_fill(c);
  // The border lies inside the badge's box.
  const double inset = kBorderWidth / 2;
  roundedRectanglePath(c, x + inset, y + inset, w - kBorderWidth, h - kBorderWidth, radius - inset);
  setSourceArgb(c, palette().surface);
  cairo_set_line_width(c, kBorderWidth);
  cairo_stroke(c);
  if (badge_ == Badge::pill) {
    int tw = 0, th = 0;
    pillTextSize(tw, th);
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_move_to(c, x + (w - tw) / 2, y + (h - th) / 2);
    pillText_->show_in_cairo_context(cr);
  }
  return false;
}

Gtk::Widget* buildBadgedAvatar(const std::string& url, bool showBadge, BadgeOptions options) {
  auto* avatar = Gtk::make_managed<BadgedAvatar>(url, showBadge, options);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  return avatar;
}

}  // namespace ui
