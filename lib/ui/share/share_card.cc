#include "ui/share/share_card.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <pangomm/layout.h>

#include "ui/common/draw.h"
#include "ui/share/share_services.h"
#include "ui/theme/assets.h"

namespace ui {

namespace {

constexpr Argb kTeal = 0xFF5FB5C4;
constexpr Argb kCaptionGrey = 0xFF8A8A8A;
constexpr double kBoxX = 20, kBoxY = 40, kBoxW = 180, kBoxH = 204, kBoxRadius = 12;
constexpr int kAvatarSize = 44;
constexpr double kAvatarRing = 2;
constexpr double kNameY = 70;
constexpr double kQrSide = 120;
constexpr double kQrY = 94;
constexpr double kCaptionY = 220;
constexpr double kIconSize = 40, kIconX = 30, kIconY = 256, kIconRadius = 8;
constexpr const char* kAppIcon = "images/appIcon/icon_original.png";

void centredText(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& w, const std::string& text,
                 double size, int weight, Argb color, double y, double left, double width) {
  auto layout = w.create_pango_layout(text);
  Pango::FontDescription font;
  font.set_absolute_size(size * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(weight));
  layout->set_font_description(font);
  layout->set_width(static_cast<int>(width * PANGO_SCALE));
  layout->set_ellipsize(Pango::ELLIPSIZE_END);
  layout->set_alignment(Pango::ALIGN_CENTER);
  setSourceArgb(cr->cobj(), color);
  cr->move_to(left, y);
  layout->show_in_cairo_context(cr);
}

void leftText(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& w, const std::string& text,
              double size, int weight, double x, double y) {
  auto layout = w.create_pango_layout(text);
  Pango::FontDescription font;
  font.set_absolute_size(size * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(weight));
  layout->set_font_description(font);
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(x, y);
  layout->show_in_cairo_context(cr);
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

ShareCard::ShareCard(std::string name, std::string avatarUrl, ShareChatType type,
                     std::string homepage)
    : name_(std::move(name)),
      type_(type),
      homepage_(std::move(homepage)),
      qr_(encodeQr(homepage_)) {
  set_size_request(kShareCardWidth, kShareCardHeight);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_START);
  auto* canvas = Gtk::make_managed<Gtk::DrawingArea>();
  canvas->set_size_request(kShareCardWidth, kShareCardHeight);
  canvas->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) { return paint(cr); });
  add(*canvas);
  if (Gtk::Widget* avatar = shareCardServices().avatar(avatarUrl, kAvatarSize)) {
    avatar->set_halign(Gtk::ALIGN_CENTER);
    avatar->set_valign(Gtk::ALIGN_START);
    avatar->set_margin_top(static_cast<int>(kBoxY - kAvatarSize / 2.0));
    avatar->set_size_request(kAvatarSize, kAvatarSize);
    add_overlay(*avatar);
  }
}

bool ShareCard::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  setSourceArgb(c, kTeal);
  cr->paint();
  cr->set_source_rgb(1, 1, 1);
  roundedRectanglePath(c, kBoxX, kBoxY, kBoxW, kBoxH, kBoxRadius);
  cr->fill();
  // The avatar's thin white ring.
  cr->arc(kShareCardWidth / 2.0, kBoxY, kAvatarSize / 2.0 + kAvatarRing, 0, 2 * G_PI);
  cr->fill();

  centredText(cr, *this, name_, 14, 600, 0xFF000000, kNameY, kBoxX + 8, kBoxW - 16);
  paintQr(c, qr_, (kShareCardWidth - kQrSide) / 2, kQrY, kQrSide);
  centredText(cr, *this,
              type_ == ShareChatType::group ? "识别二维码，加入群聊" : "识别二维码，使用机器人", 12,
              400, kCaptionGrey, kCaptionY, kBoxX, kBoxW);

  // The application's icon, rounded; a white tile when the asset is missing.
  cr->save();
  roundedRectanglePath(c, kIconX, kIconY, kIconSize, kIconSize, kIconRadius);
  cr->clip();
  Glib::RefPtr<Gdk::Pixbuf> icon;
  try {
    icon = Gdk::Pixbuf::create_from_file(assetPath(kAppIcon), static_cast<int>(kIconSize) * 8,
                                         static_cast<int>(kIconSize) * 8);
  } catch (const Glib::Error&) {
  }
  if (icon) {
    cr->translate(kIconX, kIconY);
    cr->scale(kIconSize / icon->get_width(), kIconSize / icon->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, icon, 0, 0);
  } else {
    cr->set_source_rgb(1, 1, 1);
  }
  cr->paint();
  cr->restore();
  leftText(cr, *this, "栎桥社交APP", 14, 700, kIconX + kIconSize + 10, kIconY + 1);
  leftText(cr, *this, "灵活高效的社交工具软件", 10, 400, kIconX + kIconSize + 10, kIconY + 23);
  return true;
}

std::vector<std::uint8_t> captureWidgetPng(Gtk::Widget& widget, double scale) {
  std::vector<std::uint8_t> png;
  const int w = widget.get_allocated_width();
  const int h = widget.get_allocated_height();
  if (w <= 1 || h <= 1 || !widget.get_realized()) return png;
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale), static_cast<int>(h * scale));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return png;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png_stream(surface, appendPng, &png) != CAIRO_STATUS_SUCCESS) {
    png.clear();
  }
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace ui
