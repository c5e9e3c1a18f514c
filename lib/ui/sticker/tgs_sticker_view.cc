#include "ui/sticker/tgs_sticker_view.h"

#include <cxxabi.h>
#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "core/async/worker.h"
#include "core/imagecache/image_cache.h"
#include "core/log/log.h"
#include "ui/common/missing_picture.h"
#include "ui/sticker/lottie_frame.h"
#include "ui/sticker/tgs_decode.h"

namespace ui {

namespace {

std::string readAll(const std::string& path, std::size_t cap) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw StickerDecodeError("cannot read " + path);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(in.tellg());
  // A compressed document is smaller than the cap; a file above it is refused unread.
  if (size > cap) throw StickerDecodeError("sticker file larger than " + std::to_string(cap));
  in.seekg(0);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  return bytes;
}

std::string typeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

TgsStickerView::TgsStickerView(std::string url, std::optional<double> width,
                               std::optional<double> height, core::HeaderMap headers,
                               std::shared_ptr<core::ImageCacheManager> cacheManager)
    : url_(std::move(url)), headers_(std::move(headers)), cacheManager_(std::move(cacheManager)) {
  auto side = [](const std::optional<double>& v) {
    return v && std::isfinite(*v) && *v > 0 ? static_cast<int>(std::lround(*v)) : -1;
  };
  width_ = side(width);
  height_ = side(height);
  set_size_request(width_, height_);
  get_style_context()->add_class("tgs-sticker");
  loadTgsSticker();
}

TgsStickerView::~TgsStickerView() = default;

std::size_t TgsStickerView::totalFrames() const {
  return animation_ ? animation_->totalFrame() : 0;
}

void TgsStickerView::update(std::string url, core::HeaderMap headers) {
  if (url == url_ && headers == headers_) return;
  url_ = std::move(url);
  headers_ = std::move(headers);
  loadTgsSticker();
}

void TgsStickerView::loadTgsSticker() {
  const int generation = ++loadGeneration_;
  setFailed(false);
  if (file_) {
    file_.reset();
    animation_.reset();
    frameSurface_.reset();
    timer_.cancel();
    queue_draw();  // the old sticker goes at once
  }
  tasks_.spawn(load(url_, headers_, generation));
}

core::Task<void> TgsStickerView::load(std::string url, core::HeaderMap headers, int generation) {
  std::string failure;
  try {
    auto cache = cacheManager_ ? cacheManager_ : core::imageCacheManager();
    core::FileRequest request{url};
    request.key = url;
    request.headers = headers;
    auto fetch = cache->getFile(std::move(request));
    core::CachedFile cached = co_await std::move(fetch);
    if (generation != loadGeneration_) co_return;
    file_ = cached.path;
    auto parse = [path = cached.path, key = url] {
      std::string document = stickerDocument(readAll(path, kMaxStickerDocumentBytes));
      auto animation = rlottie::Animation::loadFromData(std::move(document), key, "", false);
      if (!animation) throw StickerDecodeError("not a Lottie composition");
      return animation;
    };
    std::unique_ptr<rlottie::Animation> animation = co_await core::runOnWorker(std::move(parse));
    if (generation != loadGeneration_) co_return;
    animation_ = std::move(animation);
    position_ = 0;
    frame_ = 0;
    render();
    if (get_mapped()) tick();
    co_return;
  } catch (const std::exception& e) {
    failure = std::string(e.what()) + "\n" + typeName(typeid(e));
  }
  // A view that is gone took this task with it; only a stale load is left to drop.
  if (generation != loadGeneration_) co_return;
  setFailed(true);
  core::appLog("Failed to load TGS " + url + ": " + failure);
}

void TgsStickerView::setFailed(bool failed) {
  if (failed == failed_) return;
  failed_ = failed;
  auto style = get_style_context();
  for (const char* name : {"picture-failed", "sticker-failed"}) {
    if (failed) {
      style->add_class(name);
    } else {
      style->remove_class(name);
    }
  }
  // A side that follows the parent gets the mark's minimum too.
  auto side = [failed](int given) {
    return failed ? std::max(given, kMissingPictureMinSide) : given;
  };
  set_size_request(side(width_), side(height_));
  queue_draw();
}

void TgsStickerView::on_map() {
  Gtk::DrawingArea::on_map();
  if (animation_) tick();
}

void TgsStickerView::on_unmap() {
  timer_.cancel();
  Gtk::DrawingArea::on_unmap();
}

void TgsStickerView::tick() {
  timer_ = core::clock().schedule(kStickerFrameInterval, [this] {
    const double duration = animation_->duration();
    position_ += std::chrono::duration<double>(kStickerFrameInterval).count();
    if (duration > 0 && position_ >= duration) position_ = std::fmod(position_, duration);
    render();
    tick();
  });
}

void TgsStickerView::render() {
  if (!animation_) return;
  const double duration = animation_->duration();
  frame_ = animation_->frameAtPos(duration > 0 ? position_ / duration : 0);
  renderLottieFrame(*animation_, frame_, boxWidth(), boxHeight(), std::max(1, get_scale_factor()),
                    frameSurface_);
  queue_draw();
}

int TgsStickerView::boxWidth() const {
  return width_ > 0 ? width_ : std::max(1, get_allocated_width());
}

int TgsStickerView::boxHeight() const {
  return height_ > 0 ? height_ : std::max(1, get_allocated_height());
}

bool TgsStickerView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (failed_) {
    paintMissingPictureMark(*this, cr->cobj());
    return false;
  }
  if (!frameSurface_) return false;
  const int scale = std::max(1, get_scale_factor());
  const int w = cairo_image_surface_get_width(frameSurface_.get()) / scale;
  const int h = cairo_image_surface_get_height(frameSurface_.get()) / scale;
  if (w != boxWidth() || h != boxHeight()) render();
  // Centred when the parent gives more room than the sticker's size.
  paintLottieFrame(cr->cobj(), frameSurface_, get_allocated_width(), get_allocated_height());
  return false;
}

}  // namespace ui
