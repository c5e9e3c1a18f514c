// ZoomableImage: one picture of a full-window viewer, fitted into its box and centred,
// zoomable from 0.1 to 10 times (ctrl + scroll, pinch) and movable by dragging, with a
// margin of 80 around it. A plain press and release without a drag is a tap.
//
//   ui::ZoomableImageOptions o;
//   o.source = url;                      // the full picture, no thumbnail command
//   auto* image = Gtk::make_managed<ui::ZoomableImage>(std::move(o));
//   image->onTap = [route] { route->pop(); };
//
// A web address comes through the image cache (with the CDN Referer), a local path only when
// the caller allows it; the file is decoded on the worker pool at the size it is drawn, and
// decoded again, larger, as the zoom grows past what is held (never beyond the file's own
// size). Loading starts when the widget is first mapped. Main loop only.
#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gesturezoom.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "core/config/media_urls.h"
#include "ui/images/image_decode.h"

namespace core {
class ImageCacheManager;
}

namespace ui {

inline constexpr double kMinImageZoom = 0.1;
inline constexpr double kMaxImageZoom = 10;
inline constexpr double kImageBoundaryMargin = 80;

struct ZoomableImageOptions {
  std::string source;
  bool allowLocalFile = false;  // a non-web source is a path of this device
  core::HeaderMap headers = core::refererHeaders();
  std::shared_ptr<core::ImageCacheManager> cacheManager = {};  // null: imageCacheManager()
};

class ZoomableImage : public Gtk::DrawingArea {
 public:
  enum class Phase { idle, loading, shown, failed };

  explicit ZoomableImage(ZoomableImageOptions options);
  ~ZoomableImage() override;

  // Zooms to `zoom` (clamped) keeping the point (x, y) of the widget where it is.
  void zoomAround(double zoom, double x, double y);
  double zoom() const { return zoom_; }
  Phase phase() const { return phase_; }
  const DecodedImage& image() const { return image_; }
  // The file's own pixel size, once known (0 before).
  int sourceWidth() const { return sourceW_; }
  const std::string& source() const { return options_.source; }

  std::function<void()> onTap;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  void on_map() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  core::Task<void> load();
  core::Task<void> decode(std::string path, int width, unsigned generation);
  // The scale that fits the picture into the box, at zoom 1.
  double fitScale() const;
  // Starts a larger decode when the drawn width passed the held one.
  void decodeIfNeeded();
  void clampPan();

  ZoomableImageOptions options_;
  Phase phase_ = Phase::idle;
  std::string path_;
  DecodedImage image_;
  int sourceW_ = 0;
  int sourceH_ = 0;
  int decodingWidth_ = 0;  // the width a running decode makes, 0 when none runs
  unsigned generation_ = 0;
  double zoom_ = 1;
  double panX_ = 0;
  double panY_ = 0;
  double pinchStartZoom_ = 1;
  double dragStartX_ = 0;
  double dragStartY_ = 0;
  bool dragged_ = false;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  core::TaskScope tasks_;
};

}  // namespace ui
