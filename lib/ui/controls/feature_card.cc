#include "ui/controls/feature_card.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/drawingarea.h>

#include "ui/common/draw.h"
#include "ui/controls/controls_css.h"
#include "ui/theme/assets.h"

namespace ui {

namespace {

constexpr int kPadLeft = 12;
constexpr int kPadTop = 12;
constexpr int kPadRight = 12;
constexpr int kPadBottom = 10;
constexpr double kRadius = 8;
constexpr double kBorderWidth = 1;
constexpr int kIconSize = 22;
constexpr int kIconToTitle = 8;
constexpr int kTitleToDescription = 4;
constexpr int kDescriptionLines = 2;
constexpr double kDescriptionFont = 10;
constexpr double kDescriptionLineHeight = 1.4;
constexpr double kShadowBlur = 8;
constexpr double kShadowDy = 2;

// The icon asset drawn at 22 by 22 (SVG or bitmap; read once per file).
class AssetIcon : public Gtk::DrawingArea {
 public:
  explicit AssetIcon(const std::string& asset)
      : path_(g_path_is_absolute(asset.c_str()) ? asset : assetPath(asset)) {
    set_size_request(kIconSize, kIconSize);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int scale = std::max(1, get_scale_factor());
    if (!pixbuf_) {
      pixbuf_ = gdk_pixbuf_new_from_file_at_size(path_.c_str(), kIconSize * scale,
                                                 kIconSize * scale, nullptr);
      if (!pixbuf_) return true;
    }
    cairo_t* c = cr->cobj();
    cairo_save(c);
    cairo_scale(c, 1.0 / scale, 1.0 / scale);
    gdk_cairo_set_source_pixbuf(c, pixbuf_, 0, 0);
    cairo_paint(c);
    cairo_restore(c);
    return true;
  }
  ~AssetIcon() override {
    if (pixbuf_) g_object_unref(pixbuf_);
  }

 private:
  std::string path_;
  GdkPixbuf* pixbuf_ = nullptr;
};

}  // namespace

// The card's box: paints the decoration for the current tint, then its children.
class FeatureCard::Surface : public Gtk::Box {
 public:
  explicit Surface(FeatureCard& card) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), card_(card) {
    set_app_paintable(true);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Box::on_size_allocate(allocation);
    // Room for the hovered shadow around the card.
    const int blur = static_cast<int>(kShadowBlur);
    Gtk::Allocation clip(allocation.get_x() - blur, allocation.get_y() - blur,
                         allocation.get_width() + 2 * blur,
                         allocation.get_height() + 2 * blur + static_cast<int>(kShadowDy));
    set_clip(clip);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    const double t = card_.tint();
    const Look plain = plainLook();
    const Look hot = hoveredLook();
    const Argb shadow = mixArgb(hot.shadow & 0x00FFFFFF, hot.shadow, t);
    paintShadow(c, 0, 0, w, h, kRadius, shadow, kShadowBlur, kShadowDy);
    // The tinted fill is see-through: lay it over the surface it tints.
    roundedRectanglePath(c, 0, 0, w, h, kRadius);
    setSourceArgb(c, palette().surface);
    cairo_fill(c);
    roundedRectanglePath(c, 0, 0, w, h, kRadius);
    setSourceArgb(c, mixArgb(plain.fill, hot.fill, t));
    cairo_fill(c);
    roundedRectanglePath(c, kBorderWidth / 2, kBorderWidth / 2, w - kBorderWidth, h - kBorderWidth,
                         kRadius);
    setSourceArgb(c, mixArgb(plain.border, hot.border, t));
    cairo_set_line_width(c, kBorderWidth);
    cairo_stroke(c);
    return Gtk::Box::on_draw(cr);
  }

 private:
  FeatureCard& card_;
};

FeatureCard::Look FeatureCard::plainLook() {
  const AppPalette& p = palette();
  return {p.borderLight, p.surface, 0};
}

FeatureCard::Look FeatureCard::hoveredLook() {
  const AppPalette& p = palette();
  return {withOpacity(p.primary, 0.3), withOpacity(p.navItemSelected, 0.3),
          withOpacity(p.primary, 0.1)};
}

FeatureCard::FeatureCard(const std::string& iconAsset, const std::string& title,
                         const std::string& description, int width) {
  ensureControlsCss();
  set_visible_window(false);
  set_above_child(false);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  get_style_context()->add_class("feature-card");

  surface_ = Gtk::make_managed<Surface>(*this);
  surface_->set_size_request(width, kFeatureCardHeight);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_margin_start(kPadLeft);
  column->set_margin_top(kPadTop);
  column->set_margin_end(kPadRight);
  column->set_margin_bottom(kPadBottom);
  column->set_halign(Gtk::ALIGN_START);
  column->set_valign(Gtk::ALIGN_START);

  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("feature-card-icon-tile");
  tile->set_halign(Gtk::ALIGN_START);
  tile->pack_start(*Gtk::make_managed<AssetIcon>(iconAsset), false, false);
  column->pack_start(*tile, false, false);

  title_.set_text(title);
  title_.get_style_context()->add_class("feature-card-title");
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_top(kIconToTitle);
  column->pack_start(title_, false, false);

  // Lines exactly 1.4 times the font size, whatever the font's own line height is.
  description_.set_text(description);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(
      attrs, pango_attr_line_height_new_absolute(
                 static_cast<int>(kDescriptionFont * kDescriptionLineHeight) * PANGO_SCALE));
  gtk_label_set_attributes(description_.gobj(), attrs);
  pango_attr_list_unref(attrs);
  description_.get_style_context()->add_class("feature-card-description");
  description_.set_xalign(0);
  description_.set_line_wrap(true);
  description_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  description_.set_lines(kDescriptionLines);
  description_.set_ellipsize(Pango::ELLIPSIZE_END);
  description_.set_max_width_chars(1);
  description_.set_size_request(width - kPadLeft - kPadRight, -1);
  description_.set_margin_top(kTitleToDescription);
  column->pack_start(description_, false, false);

  surface_->pack_start(*column, true, true);
  add(*surface_);
  fade_.jumpTo(0);
}

bool FeatureCard::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(true);
  return false;
}

bool FeatureCard::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(false);
  return false;
}

void FeatureCard::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  fade_.start(fade_.progress(), !hovered);
  ticker_.ensure([this] { return fade_.running(); });
}

}  // namespace ui
