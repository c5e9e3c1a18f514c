#include "ui/avatar/vip_badge.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <map>

#include "ui/avatar/avatar.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"
#include "ui/theme/assets.h"

namespace ui {

namespace {

constexpr double kPressedHighlight = 0.12;
constexpr double kHoverHighlight = 0.06;

// The two badge images, read once: they are small files of the application's own.
const DecodedImage& assetImage(const std::string& relative) {
  static std::map<std::string, DecodedImage> loaded;
  const std::string path = assetPath(relative);
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  DecodedImage image;
  if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {
    image = surfaceFromPixbuf(pixbuf);
    g_object_unref(pixbuf);
  }
  return loaded.emplace(path, std::move(image)).first->second;
}

class BadgeImage : public Gtk::DrawingArea {
 public:
  BadgeImage(std::string asset, int w, int h, const TapArea& area)
      : asset_(std::move(asset)), area_(area) {
    set_size_request(w, h);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width();
    const int h = get_allocated_height();
    const DecodedImage& image = assetImage(asset_);
    // The asset is filtered down once per size, not on every frame of a scrolling list.
    fitted_.paint(cr->cobj(), image.surface, image.width, image.height, w, h, BoxFit::fill,
                  FilterQuality::medium, 1.0, get_scale_factor());
    const double highlight =
        area_.pressed() ? kPressedHighlight : (area_.hovered() ? kHoverHighlight : 0);
    if (highlight > 0) {
      cairo_set_source_rgba(cr->cobj(), 0, 0, 0, highlight);
      cairo_rectangle(cr->cobj(), 0, 0, w, h);
      cairo_fill(cr->cobj());
    }
    return true;
  }

 private:
  std::string asset_;
  const TapArea& area_;
  FittedPaintCache fitted_;
};

}  // namespace

VipBadge::VipBadge(bool isVip, std::function<void()> onTap, int size)
    : TapArea(std::move(onTap)),
      asset_(isVip ? kVipOnAsset : kVipOffAsset),
      width_(static_cast<int>(std::lround(size * 25.0 / 12))),
      height_(static_cast<int>(std::lround(size * 7.0 / 6))) {
  get_style_context()->add_class("vip-badge");
  setAccessibleName(isVip ? "VIP" : "VIP off");
  auto* image = Gtk::make_managed<BadgeImage>(asset_, width_, height_, *this);
  add(*image);
  setOnHover([image](bool) { image->queue_draw(); });
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
}

Gtk::Widget* buildVipBadge(bool isVip, std::function<void()> onTap, int size) {
  return Gtk::make_managed<VipBadge>(isVip, std::move(onTap), size);
}

}  // namespace ui
