#include "ui/sticker/lottie_asset_view.h"

#include <rlottie.h>

#include <algorithm>
#include <cmath>

#include "core/log/log.h"
#include "ui/theme/assets.h"

namespace ui {

namespace {

constexpr double kFallbackFrameRate = 30;

}  // namespace

LottieAssetView::LottieAssetView(const std::string& asset, int width, int height)
    : width_(width), height_(height) {
  set_size_request(width_, height_);
  get_style_context()->add_class("lottie-asset");
  const std::string path = assetPath(asset);
  animation_ = rlottie::Animation::loadFromFile(path, false);
  if (!animation_) {
    core::appLog("Failed to load animation " + path);
    return;
  }
  const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : kFallbackFrameRate;
  frameInterval_ = std::chrono::milliseconds(std::max<long>(1, std::lround(1000 / rate)));
}

LottieAssetView::~LottieAssetView() = default;

std::size_t LottieAssetView::totalFrames() const {
  return animation_ ? animation_->totalFrame() : 0;
}

void LottieAssetView::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  timer_.cancel();
  if (!playing_) {
    frame_ = 0;
    render();
    return;
  }
  if (get_mapped()) schedule();
}

void LottieAssetView::on_map() {
  Gtk::DrawingArea::on_map();
  if (playing_) schedule();
}

void LottieAssetView::on_unmap() {
  timer_.cancel();
  Gtk::DrawingArea::on_unmap();
}

void LottieAssetView::schedule() {
  if (!animation_) return;
  timer_ = core::clock().schedule(frameInterval_, [this] {
    const std::size_t total = std::max<std::size_t>(1, animation_->totalFrame());
    frame_ = (frame_ + 1) % total;
    render();
    schedule();
  });
}

void LottieAssetView::render() {
  if (animation_) {
    renderLottieFrame(*animation_, frame_, width_, height_, std::max(1, get_scale_factor()),
                      surface_);
  }
  queue_draw();
}

bool LottieAssetView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!animation_) return false;
  const int scale = std::max(1, get_scale_factor());
  if (!surface_ || cairo_image_surface_get_width(surface_.get()) != width_ * scale) render();
  paintLottieFrame(cr->cobj(), surface_, get_allocated_width(), get_allocated_height());
  return false;
}

}  // namespace ui
