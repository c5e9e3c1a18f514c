// CachedNetworkImage: a picture from the network through the image cache.
//
//   ui::CachedImageOptions o;
//   o.url = url;  o.width = 40;  o.height = 40;  o.fit = ui::BoxFit::cover;
//   o.decodeWidth = o.decodeHeight = 160;          // pixels kept in memory
//   auto* img = Gtk::make_managed<ui::CachedNetworkImage>(std::move(o));
//
// Loading starts when the widget is first mapped. A picture already decoded at that size
// (the process's DecodedImageCache) shows at once; otherwise the placeholder fades in
// (100 ms), the file comes from the cache manager (downloaded with the headers when not
// cached), is decoded on a worker at the decode size, and fades in (0.5 s, ease-in) while
// the placeholder fades out (1 s, ease-out). An image builder's widget replaces the
// placeholder at once and is not faded: it draws the picture, and fades it itself when
// shownAtOnce() says it arrived later. A failure shows the error widget (default:
// nothing). With `animate`, a file of several frames plays (paused while unmapped).
// update() with the same address and cache manager changes nothing and makes no request;
// otherwise it loads again, and an answer for an earlier address is dropped.
#pragma once

#include <gtkmm/bin.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task_scope.h"
#include "core/config/media_urls.h"
#include "core/imagecache/media_http.h"
#include "ui/common/animation.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"

namespace core {
class ImageCacheManager;
}

namespace ui {

using WidgetBuilder = std::function<Gtk::Widget*()>;  // returns a managed widget or null
// Given the decoded picture (an ARGB32 surface and its pixel size).
using ImageWidgetBuilder = std::function<Gtk::Widget*(const DecodedImage&)>;

inline constexpr std::chrono::milliseconds kImageFadeIn{500};
inline constexpr std::chrono::milliseconds kPlaceholderFadeOut{1000};
inline constexpr std::chrono::milliseconds kPlaceholderFadeIn{100};

struct CachedImageOptions {
  std::string url;
  core::HeaderMap headers = core::refererHeaders();
  std::shared_ptr<core::ImageCacheManager> cacheManager = {};  // null: imageCacheManager()
  std::optional<double> width = {};  // logical pixels; absent: from the picture
  std::optional<double> height = {};
  BoxFit fit = BoxFit::scaleDown;
  FilterQuality filterQuality = FilterQuality::low;
  int decodeWidth = 0;  // pixels; 0: no limit
  int decodeHeight = 0;
  bool animate = false;
  WidgetBuilder placeholder = {};
  WidgetBuilder error = {};
  ImageWidgetBuilder imageBuilder = {};
  // The bytes of a download this widget started, per chunk on the main loop, while it lives
  // and the address is current (none for a cached file or a download another request
  // started).
  std::function<void(core::MediaProgress)> onProgress = {};
};

class CachedNetworkImage : public Gtk::Bin {
 public:
  enum class Phase { idle, loading, shown, failed };

  explicit CachedNetworkImage(CachedImageOptions options);
  ~CachedNetworkImage() override;

  void update(CachedImageOptions options);

  const CachedImageOptions& options() const { return options_; }
  Phase phase() const { return phase_; }
  const std::string& errorText() const { return error_; }
  // The picture being drawn (the current frame of an animation); null until shown.
  const DecodedImage& image() const { return image_; }
  bool animating() const { return animation_ != nullptr; }
  // Whether the picture shown was at hand when loading started (decoded before), rather
  // than arriving later.
  bool shownAtOnce() const { return phase_ == Phase::shown && shownAtOnce_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void start();
  core::Task<void> load(CachedImageOptions options, unsigned generation);
  void show(DecodedImage image, AnimationPtr animation, bool fade);
  void fail(const std::string& message);
  void setChild(Gtk::Widget* child);
  void scheduleFrame();
  void naturalSize(double& w, double& h) const;
  // The picture's box inside the allocation: the given sides, centred.
  Gtk::Allocation paintBox() const;
  double childOpacity() const;
  void dropPlaceholder(unsigned generation);

  CachedImageOptions options_;
  Phase phase_ = Phase::idle;
  unsigned generation_ = 0;
  bool mapped_once_ = false;
  std::string error_;
  DecodedImage image_;
  FittedPaintCache fittedCache_;
  AnimationPtr animation_;
  std::shared_ptr<struct _GdkPixbufAnimationIter> iter_;
  core::TimerHandle frameTimer_;
  Tween imageFade_{kImageFadeIn, kEaseIn};
  Tween placeholderFadeOut_{kPlaceholderFadeOut, kEaseOut};
  Tween placeholderFadeIn_{kPlaceholderFadeIn, kLinear};
  bool shownAtOnce_ = false;
  bool fadingPlaceholder_ = false;
  bool dropQueued_ = false;
  FrameTicker ticker_{*this};
  core::TaskScope tasks_;
  // Progress reports may come from a download that outlives the widget.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace ui
