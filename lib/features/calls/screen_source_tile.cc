#include "features/calls/screen_source_tile.h"

#include <gdkmm/general.h>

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

// Worker thread: the picture of encoded bytes (null when they do not decode); the caller
// owns the reference.
GdkPixbuf* decodePicture(const engine::Bytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  GdkPixbuf* out = nullptr;
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    out = gdk_pixbuf_loader_get_pixbuf(loader);
    if (out) g_object_ref(out);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_clear_error(&error);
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
    const auto& pixbuf = tile_.picture_;
    if (!pixbuf || w <= 0 || h <= 0) return true;
    const double scale = std::min({1.0, double(w) / pixbuf->get_width(), double(h) / pixbuf->get_height()});
    const double dw = pixbuf->get_width() * scale, dh = pixbuf->get_height() * scale;
    cr->translate((w - dw) / 2, (h - dh) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
    cr->paint();
    return true;
  }

 private:
  ScreenSourceTile& tile_;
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
  subscriptions_.push_back(source_->thumbnailChanges.listen([shown](const engine::Bytes&) { shown(); }));
  subscriptions_.push_back(source_->nameChanges.listen([shown](const std::string&) { shown(); }));
}

void ScreenSourceTile::redraw() {
  setClass(*area_, "selected", selected_);
  setClass(name_, "selected", selected_);
  if (name_.get_text() != source_->name) name_.set_text(source_->name);
  // A new picture replaces the old only once it is decoded (off the UI loop); none keeps
  // the area empty.
  if (!source_->thumbnail) {
    picture_.reset();
    wantedBytes_.clear();
    ++decodeGeneration_;
  } else if (*source_->thumbnail != wantedBytes_) {
    wantedBytes_ = *source_->thumbnail;
    decode(this, alive_, wantedBytes_, ++decodeGeneration_).detach();
  }
  pictureView_->queue_draw();
}

core::Task<void> ScreenSourceTile::decode(ScreenSourceTile* tile, std::shared_ptr<bool> alive,
                                          engine::Bytes bytes, std::uint64_t generation) {
  auto job = [bytes = std::move(bytes)] { return decodePicture(bytes); };
  GdkPixbuf* pixbuf = co_await core::runOnWorker(std::move(job));
  // The tile gone, or newer bytes on their way: this picture is not shown.
  if (!*alive || tile->decodeGeneration_ != generation) {
    if (pixbuf) g_object_unref(pixbuf);
    co_return;
  }
  if (!pixbuf) {
    core::appLog("[calls] a thumbnail cannot be decoded");
    co_return;
  }
  tile->picture_ = Glib::wrap(pixbuf);
  tile->pictureView_->queue_draw();
}

}  // namespace calls
