/*
 * Paints small marks with cairo and keeps their measuring and drawing cheap enough for scrolling
 * lists. Setters store a value and ask for a redraw or resize; the draw handlers then read only
 * that stored value. Asset pictures share one cache of ready-made surfaces, while the label caches
 * its own ellipsis width until the style changes. The pill measures and draws through the same
 * text layout, so its requested width fits what it paints.
 */
#include "features/conversations/views/row_marks.h"

#include <atk/atk.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/log/log.h"
#include "ui/avatar/badged_avatar.h"
#include "ui/common/draw.h"
#include "ui/controls/svg_icon.h"
#include "ui/theme/assets.h"
#include "ui/theme/palette.h"

namespace conversations {

namespace {

constexpr int kMuteIconSize = 14;
// Asset pictures are decoded at this many pixels per logical pixel, enough up to scale 4.
constexpr int kPictureDecodeScale = 4;
constexpr double kPillFontSize = 9;
constexpr int kPillFontWeight = 500;
constexpr int kPillHeight = 16;
constexpr int kPillWideMargin = 4;
constexpr int kPillNarrowMargin = 2;
constexpr int kPillWideBelow = 10;
constexpr int kPillOverflowFrom = 100;
constexpr char kMutedName[] = "消息免打扰";

// The asset decoded once and scaled once to the device pixels of width x height: rows draw
// their marks on every scroll frame, and a pixbuf source is converted and filtered per paint.
cairo_surface_t* loadPicture(const std::string& asset, int width, int height, int scale) {
  // Entries are not evicted, and the returned pointer is borrowed from here, so callers must not
  // destroy it. Each size and scale has its own entry, with a key such as "a.png@14x14@2".
  static std::map<std::string, std::shared_ptr<cairo_surface_t>> cache;
  const std::string key = asset + "@" + std::to_string(width) + "x" + std::to_string(height) + "@" +
                          std::to_string(scale);
  // A stored null is a hit too: an asset that failed to load is logged once and not tried again.
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  std::shared_ptr<cairo_surface_t> picture;
  try {
    // The last argument turns off aspect keeping, so the picture fills width x height exactly,
    // stretched if its proportions differ.
    auto pixbuf = Gdk::Pixbuf::create_from_file(ui::assetPath(asset), width * kPictureDecodeScale,
                                                height * kPictureDecodeScale, false);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    // With the device scale set, drawing uses logical units. A 14 x 14 picture at scale 2 has 28 x
    // 28 pixels but is still addressed as 14 x 14.
    cairo_surface_set_device_scale(surface, scale, scale);
    // The true argument hands the reference from cairo_create to the wrapper, which releases it.
    Cairo::RefPtr<Cairo::Context> cr(new Cairo::Context(cairo_create(surface), true));
    // Undoes the decode factor: a 14 wide picture is decoded 56 pixels wide, and a quarter of that
    // is 14 logical units again.
    cr->scale(1.0 / kPictureDecodeScale, 1.0 / kPictureDecodeScale);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
    cr->paint();
    picture.reset(surface, cairo_surface_destroy);
  } catch (const Glib::Error& e) {
    core::appLog("asset " + asset + ": " + std::string(e.what()));
  }
  cache.emplace(key, picture);
  return picture.get();
}

}  // namespace

std::string certificationAsset(int level) {
  if (level == 1) return kVerifiedMarkAsset;
  if (level == 2) return kCityMarkAsset;
  return {};
}

AssetPicture::AssetPicture(int width, int height, bool circle)
    : width_(width), height_(height), circle_(circle) {
  set_size_request(width, height);
  // A parent's show_all() must not reveal a picture without an asset; visibility is left to
  // setAsset.
  set_no_show_all(true);
  hide();
}

void AssetPicture::setAsset(const std::string& asset) {
  if (asset == asset_) return;
  asset_ = asset;
  set_visible(!asset_.empty());
  queue_draw();
}

bool AssetPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (asset_.empty()) return true;
  cairo_surface_t* picture = loadPicture(asset_, width_, height_, std::max(1, get_scale_factor()));
  if (!picture) return true;
  if (circle_) {
    // The circle is centred and takes the shorter side: 20 x 14 gives radius 7.
    cr->arc(width_ / 2.0, height_ / 2.0, std::min(width_, height_) / 2.0, 0, 2 * M_PI);
    cr->clip();
  }
  cairo_set_source_surface(cr->cobj(), picture, 0, 0);
  cr->paint();
  return true;
}

MuteMark::MuteMark() {
  set_size_request(kMuteIconSize, kMuteIconSize);
  set_halign(Gtk::ALIGN_END);
}

void MuteMark::setMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  // The widget stays visible when unmuted to keep its space, so the name and tooltip have to be
  // cleared by hand.
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), muted ? kMutedName : "");
  set_tooltip_text(muted ? kMutedName : "");
  queue_draw();
}

bool MuteMark::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!muted_) return true;
  ui::paintSvgIcon(cr->cobj(), ui::assetPath(kBellOffAsset), 0, 0, kMuteIconSize,
                   get_scale_factor(), ui::palette().textHint);
  return true;
}

void EllipsizedLabel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // Measured on first use only. The const_cast is needed because create_pango_layout is not const.
  if (ellipsisWidth_ < 0) {
    int height = 0;
    const_cast<EllipsizedLabel*>(this)->create_pango_layout("…")->get_pixel_size(ellipsisWidth_,
                                                                                 height);
  }
  minimum = natural = ellipsisWidth_;
}

void EllipsizedLabel::on_style_updated() {
  Gtk::Label::on_style_updated();
  // A new style can bring another font, so the ellipsis is measured again at the next width
  // request.
  ellipsisWidth_ = -1;
}

AccentAccountIcon::AccentAccountIcon(int size) : AccountCircleIcon(size) {}

bool AccentAccountIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The kit's drawing gives the shape; the accent colour fills it.
  cr->push_group();
  AccountCircleIcon::on_draw(cr);
  auto shape = cr->pop_group();
  ui::setSourceArgb(cr->cobj(), ui::palette().accent);
  // Only the alpha of the captured drawing counts as a mask, so the icon's own colour has no
  // effect.
  cr->mask(shape);
  return true;
}

PinPill::PinPill() {
  // Keeps a parent's show_all() from showing an empty pill; setCount decides visibility.
  set_no_show_all(true);
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_START);
  hide();
}

void PinPill::setCount(int count) {
  // Negative counts become 0 and hide the pill. 99 shows as "99", 100 as "99+".
  count_ = std::max(0, count);
  text_ = count_ <= 0 ? "" : count_ >= kPillOverflowFrom ? "99+" : std::to_string(count_);
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), text_.c_str());
  set_visible(count_ > 0);
  // A resize rather than a redraw, because the width depends on the text.
  queue_resize();
}

int PinPill::sideMargin() const {
  // A count of 9 gets 4 on each side, a count of 10 gets 2.
  return count_ < kPillWideBelow ? kPillWideMargin : kPillNarrowMargin;
}

Glib::RefPtr<Pango::Layout> PinPill::textLayout() const {
  auto layout = const_cast<PinPill*>(this)->create_pango_layout(text_);
  Pango::FontDescription font = get_style_context()->get_font();
  // An absolute size is in pixels, so the text does not grow with the font resolution while the
  // pill height stays fixed.
  font.set_absolute_size(kPillFontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(kPillFontWeight));
  layout->set_font_description(font);
  return layout;
}

void PinPill::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int w = 0, h = 0;
  textLayout()->get_pixel_size(w, h);
  // Never narrower than high. Text 5 wide at count 7 needs 5 + 8 = 13 and gets 16, a circle; "99+"
  // at 18 wide gets 18 + 4 = 22.
  minimum = natural = std::max(kPillHeight, w + 2 * sideMargin());
}

void PinPill::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kPillHeight;
}

bool PinPill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (count_ <= 0) return true;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  ui::roundedRectanglePath(cr->cobj(), 0, 0, w, h, h / 2);
  ui::setSourceArgb(cr->cobj(), ui::kBadgeRed);
  cr->fill();
  auto layout = textLayout();
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  cr->set_source_rgb(1, 1, 1);
  cr->move_to((w - tw) / 2, (h - th) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

}  // namespace conversations
