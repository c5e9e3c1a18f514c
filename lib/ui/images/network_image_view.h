// NetworkImageView (AppNetworkImage): the app's network picture, used by avatars, bubbles,
// cards and lists.
//
//   ui::NetworkImageSpec s;
//   s.url = avatarUrl;  s.width = s.height = 40;  s.fit = ui::BoxFit::cover;  s.scale = 2;
//   auto* v = Gtk::make_managed<ui::NetworkImageView>(std::move(s));
//
// The renderer follows the text after the address's last ".": "tgs" (exactly) plays the
// sticker at the raw address; otherwise the address gets the object store's thumbnail
// command (the processing size when both sides are given and not 0, else the drawn size
// times scale) and "gif" shows a GifNetworkImage, anything else a CachedNetworkImage through
// imageCacheManager(), decoded at round(drawn size x scale x device pixel ratio) for
// positive drawn sizes. Every request carries refererHeaders(). Addresses that are not
// http or https are not fetched: the error view shows.
#pragma once

#include <gtkmm/bin.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/images/cached_image.h"

namespace ui {

class GifNetworkImage;
class TgsStickerView;

struct NetworkImageSpec {
  std::string url;
  BoxFit fit = BoxFit::cover;
  std::optional<double> width = {};
  std::optional<double> height = {};
  std::optional<double> processingWidth = {};  // pixel size asked of the store
  std::optional<double> processingHeight = {};
  WidgetBuilder error = {};  // default: nothing
  ImageWidgetBuilder imageBuilder = {};
  WidgetBuilder placeholder = {};
  double scale = 1;
  bool stillGif = false;
  FilterQuality filterQuality = FilterQuality::low;
  std::shared_ptr<core::ImageCacheManager> cacheManager = {};  // null: imageCacheManager()
};

// The device pixel ratio of the application's first window (1 when there is none).
int devicePixelRatio();

class NetworkImageView : public Gtk::Bin {
 public:
  enum class Kind { sticker, gif, still };

  explicit NetworkImageView(NetworkImageSpec spec);
  void update(NetworkImageSpec spec);

  Kind kind() const { return kind_; }
  // The address requested: with the thumbnail command, before any still-frame command.
  const std::string& requestUrl() const { return requestUrl_; }
  // The renderer now shown; null for the other kinds.
  CachedNetworkImage* still() const { return still_; }
  GifNetworkImage* gif() const { return gif_; }
  TgsStickerView* sticker() const { return sticker_; }

  static Kind kindOf(const std::string& url);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void build();
  CachedImageOptions stillOptions() const;

  NetworkImageSpec spec_;
  Kind kind_ = Kind::still;
  std::string requestUrl_;
  CachedNetworkImage* still_ = nullptr;
  GifNetworkImage* gif_ = nullptr;
  TgsStickerView* sticker_ = nullptr;
};

using AppNetworkImage = NetworkImageView;

}  // namespace ui
