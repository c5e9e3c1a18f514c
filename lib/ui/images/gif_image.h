// GifNetworkImage: an animated GIF from the CDN that stops in the background.
//
// While the application is in the foreground and `still` is false the GIF plays. When
// `still` is set, or the application is hidden or inactive, the object store is asked for
// the GIF's first frame as a PNG instead ("/format/png" after an existing "?imageView2"
// command, else "?imageView2/2/format/png"): a different address, cached separately, with
// no decoding of frames on this side. Returning to the foreground plays the GIF again.
#pragma once

#include <gtkmm/bin.h>

#include "core/state/subscription.h"
#include "ui/images/app_lifecycle.h"
#include "ui/images/cached_image.h"

namespace ui {

struct GifImageOptions {
  std::string url;
  std::optional<double> width = {};
  std::optional<double> height = {};
  BoxFit fit = BoxFit::scaleDown;
  bool still = false;
  std::shared_ptr<core::ImageCacheManager> cacheManager = {};  // null: imageCacheManager()
  WidgetBuilder placeholder = {};
  WidgetBuilder error = {};
  ImageWidgetBuilder imageBuilder = {};
};

class GifNetworkImage : public Gtk::Bin {
 public:
  explicit GifNetworkImage(GifImageOptions options);

  void update(GifImageOptions options);
  // The address asked for now.
  std::string effectiveUrl() const;
  bool inForeground() const { return foreground_; }
  CachedNetworkImage& image() { return *image_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  CachedImageOptions imageOptions() const;
  void rebuild();

  GifImageOptions options_;
  bool foreground_ = true;
  CachedNetworkImage* image_ = nullptr;
  core::Subscription lifecycle_;
};

}  // namespace ui
