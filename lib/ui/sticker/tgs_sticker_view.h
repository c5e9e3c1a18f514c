// TgsStickerView: an animated sticker (a gzip-compressed Lottie document on the CDN).
//
//   auto* v = Gtk::make_managed<ui::TgsStickerView>(url, 120.0, 120.0, core::refererHeaders());
//
// A box of the given size (an absent side follows the parent) with the animation centred in
// it, drawn at 10 frames per second and repeating. The file comes from the image cache with
// the address as its key; it is parsed off the UI loop. Until a file has loaded the box stays
// empty. A load that fails shows the missing-picture mark (ui/common/missing_picture.h) in a
// box of at least its minimum side, with the style classes "picture-failed" and
// "sticker-failed" as every sticker not shown, and is logged through appLog as
// "Failed to load TGS <url>: <error>" and a second line naming the error's type, unless
// the load is stale or the view is gone. update() with an equal address and equal headers
// does nothing; otherwise the shown sticker disappears and the new one loads, and only the
// latest load may set the file (loadGeneration).
#pragma once

#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async/clock.h"
#include "core/async/task_scope.h"
#include "core/config/media_urls.h"
#include "ui/sticker/lottie_frame.h"

namespace core {
class ImageCacheManager;
}

namespace rlottie {
class Animation;
}

namespace ui {

inline constexpr std::chrono::milliseconds kStickerFrameInterval{100};  // 10 frames a second

class TgsStickerView : public Gtk::DrawingArea {
 public:
  TgsStickerView(std::string url, std::optional<double> width, std::optional<double> height,
                 core::HeaderMap headers,
                 std::shared_ptr<core::ImageCacheManager> cacheManager = nullptr);
  ~TgsStickerView() override;

  void update(std::string url, core::HeaderMap headers);

  const std::string& url() const { return url_; }
  int loadGeneration() const { return loadGeneration_; }
  // The local file of the sticker, once loaded.
  const std::optional<std::string>& file() const { return file_; }
  bool playing() const { return animation_ != nullptr; }
  // The latest load failed and the mark shows.
  bool failed() const { return failed_; }
  std::size_t frameIndex() const { return frame_; }
  std::size_t totalFrames() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void loadTgsSticker();
  core::Task<void> load(std::string url, core::HeaderMap headers, int generation);
  void tick();
  void render();
  void setFailed(bool failed);
  // The animation's size: the given sides, else the allocation's.
  int boxWidth() const;
  int boxHeight() const;

  std::string url_;
  core::HeaderMap headers_;
  int width_ = -1;
  int height_ = -1;
  std::shared_ptr<core::ImageCacheManager> cacheManager_;
  int loadGeneration_ = 0;
  std::optional<std::string> file_;
  bool failed_ = false;
  std::unique_ptr<rlottie::Animation> animation_;
  double position_ = 0;  // seconds into the animation
  std::size_t frame_ = 0;
  LottieSurface frameSurface_;
  core::TimerHandle timer_;
  core::TaskScope tasks_;
};

}  // namespace ui
