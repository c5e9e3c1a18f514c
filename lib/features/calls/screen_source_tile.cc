#include "features/calls/screen_source_tile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "core/async/worker.h"
#include "core/log/log.h"
#include "ui/common/draw.h"
#include "ui/common/tap_area.h"
#include "ui/theme/theme_css.h"

namespace calls {

namespace {

void addTileCss() {
  ui::addThemeCss("screen-source-tile", [](const ui::AppPalette&) {
    return ".screen-source-name { font-size: 12px; color: rgba(0,0,0,0.867); font-weight: 400; }"
           ".screen-source-name.selected { font-weight: 700; }";
  });
}

// Worker thread: the picture of encoded bytes as a surface ready to paint (null when they
// do not decode), so the UI loop neither decodes nor converts.
cairo_surface_t* decodePicture(const engine::Bytes& bytes, int fitWidth, int fitHeight) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_clear_error(&error);
  cairo_surface_t* out = nullptr;
  // Shrunk here already when the area's size is known, so drawing only copies.
  GdkPixbuf* fitted = nullptr;
  if (pixbuf && fitWidth > 0 && fitHeight > 0) {
    const int pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
    const double scale = std::min({1.0, double(fitWidth) / pw, double(fitHeight) / ph});
    if (scale < 1.0) {
      fitted = gdk_pixbuf_scale_simple(pixbuf, std::max(1, int(pw * scale)),
                                       std::max(1, int(ph * scale)), GDK_INTERP_BILINEAR);
      if (fitted) pixbuf = fitted;
    }
  }
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int from = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_get_pixels(pixbuf);
    out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const int to = cairo_image_surface_get_stride(out);
    unsigned char* dst = cairo_image_surface_get_data(out);
    for (int y = 0; y < h; ++y) {
      const guchar* s = src + std::size_t(y) * from;
      auto* d = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * to);
      for (int x = 0; x < w; ++x, s += channels) {
        const std::uint32_t a = channels == 4 ? s[3] : 255;
        // Premultiplied, as cairo keeps it.
        d[x] = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
      }
    }
    cairo_surface_mark_dirty(out);
  }
  if (fitted) g_object_unref(fitted);
  g_object_unref(loader);
  return out;
}

void setClass(Gtk::Widget& w, const char* cssClass, bool on) {
  if (on) {
    w.get_style_context()->add_class(cssClass);
  } else {
    w.get_style_context()->remove_class(cssClass);
  }
}

}  // namespace

// The picture whole and centred, shrunk to fit, never enlarged; nothing when there is none.
class ScreenSourceTile::Picture : public Gtk::DrawingArea {
 public:
  explicit Picture(ScreenSourceTile& tile) : tile_(tile) {}

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    int w = get_allocated_width(), h = get_allocated_height();
    if (tile_.selected_) {
      const double half = kSelectedFrameWidth / 2.0;
      ui::setSourceArgb(cr->cobj(), kSelectedFrameColor);
      cr->set_line_width(kSelectedFrameWidth);
      cr->rectangle(half, half, w - kSelectedFrameWidth, h - kSelectedFrameWidth);
      cr->stroke();
    }
    // The picture inside the frame's place, framed or not.
    cr->translate(kSelectedFrameWidth, kSelectedFrameWidth);
    w -= 2 * kSelectedFrameWidth;
    h -= 2 * kSelectedFrameWidth;
    const auto& picture = tile_.picture_;
    if (!picture || w <= 0 || h <= 0) return true;
    // Shrunk to the area once per picture and size; later draws only copy it.
    const int pw = picture->get_width(), ph = picture->get_height();
    const double scale = std::min({1.0, double(w) / pw, double(h) / ph});
    const int sw = std::max(1, int(pw * scale)), sh = std::max(1, int(ph * scale));
    if (pw == sw && ph == sh) {
      cr->set_source(picture, (w - sw) / 2, (h - sh) / 2);
      cr->paint();
      return true;
    }
    if (!fitted_ || fittedFrom_ != picture || fitted_->get_width() != sw ||
        fitted_->get_height() != sh) {
      fitted_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, sw, sh);
      auto fit = Cairo::Context::create(fitted_);
      fit->scale(double(sw) / pw, double(sh) / ph);
      fit->set_source(picture, 0, 0);
      fit->paint();
      fittedFrom_ = picture;
    }
    cr->set_source(fitted_, (w - sw) / 2, (h - sh) / 2);
    cr->paint();
    return true;
  }

  ScreenSourceTile& tile_;
  Cairo::RefPtr<Cairo::ImageSurface> fitted_;
  Cairo::RefPtr<Cairo::ImageSurface> fittedFrom_;
};

ScreenSourceTile::ScreenSourceTile(DesktopSourcePtr source, bool selected, OnTap onTap)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  addTileCss();
  area_ = Gtk::make_managed<ui::TapArea>([this] {
    if (onTap_) onTap_(source_);
  });
  area_->get_style_context()->add_class("screen-source-thumb");
  pictureView_ = Gtk::make_managed<Picture>(*this);
  area_->add(*pictureView_);
  area_->set_vexpand(true);
  area_->set_hexpand(true);
  name_.get_style_context()->add_class("screen-source-name");
  name_.set_line_wrap(true);
  name_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  name_.set_justify(Gtk::JUSTIFY_CENTER);
  name_.set_max_width_chars(1);  // wrap at the cell's width, not the text's
  name_.set_hexpand(true);
  pack_start(*area_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(name_, Gtk::PACK_SHRINK);
  signal_map().connect([this] { startHook(); });
  setInputs(std::move(source), selected, std::move(onTap));
  show_all_children();
}

void ScreenSourceTile::setInputs(DesktopSourcePtr source, bool selected, OnTap onTap) {
  const bool newRecord = source_ && source != source_;
  source_ = std::move(source);
  // A refresh brings new records of the same ids; the old ones hear nothing any more.
  if (newRecord && started_) subscribe();
  selected_ = selected;
  onTap_ = std::move(onTap);
  area_->setAccessibleName(source_->name);
  redraw();
}

void ScreenSourceTile::startHook() {
  if (started_) return;
  started_ = true;
  subscribe();
}

void ScreenSourceTile::subscribe() {
  subscriptions_.clear();
  auto shown = [this] {
    if (get_mapped()) redraw();
  };
  subscriptions_.push_back(
      source_->thumbnailChanges.listen([shown](const engine::Bytes&) { shown(); }));
  subscriptions_.push_back(source_->nameChanges.listen([shown](const std::string&) { shown(); }));
}

void ScreenSourceTile::redraw() {
  setClass(*area_, "selected", selected_);
  setClass(name_, "selected", selected_);
  if (name_.get_text() != source_->name) name_.set_text(source_->name);
  // A new picture replaces the old only once it is decoded (off the UI loop); none keeps
  // the area empty.
  if (!source_->thumbnail) {
    picture_.clear();
    wantedBytes_.clear();
    ++decodeGeneration_;
  } else if (*source_->thumbnail != wantedBytes_) {
    wantedBytes_ = *source_->thumbnail;
    // The area inside the frame's place, once laid out.
    const int fw = pictureView_->get_allocated_width() - 2 * kSelectedFrameWidth;
    const int fh = pictureView_->get_allocated_height() - 2 * kSelectedFrameWidth;
    decode(this, alive_, wantedBytes_, ++decodeGeneration_, fw > 1 ? fw : 0, fh > 1 ? fh : 0)
        .detach();
  }
  pictureView_->queue_draw();
}

core::Task<void> ScreenSourceTile::decode(ScreenSourceTile* tile, std::shared_ptr<bool> alive,
                                          engine::Bytes bytes, std::uint64_t generation,
                                          int fitWidth, int fitHeight) {
  auto job = [bytes = std::move(bytes), fitWidth, fitHeight] {
    return decodePicture(bytes, fitWidth, fitHeight);
  };
  cairo_surface_t* surface = co_await core::runOnWorker(std::move(job));
  // The tile gone, or newer bytes on their way: this picture is not shown.
  if (!*alive || tile->decodeGeneration_ != generation) {
    if (surface) cairo_surface_destroy(surface);
    co_return;
  }
  if (!surface) {
    core::appLog("[calls] a thumbnail cannot be decoded");
    co_return;
  }
  tile->picture_ = Cairo::RefPtr<Cairo::ImageSurface>(new Cairo::ImageSurface(surface, true));
  tile->pictureView_->queue_draw();
}

}  // namespace calls
