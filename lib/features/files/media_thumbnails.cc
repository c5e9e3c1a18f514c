#include "features/files/media_thumbnails.h"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <cmath>

#include "core/config/media_urls.h"
#include "features/chat/message_media.h"
#include "features/chat/views/local_picture.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/query.h"
#include "ui/images/play_badge.h"
#include "ui/theme/palette.h"

namespace files {

namespace {

constexpr double kThumbPlayIcon = 36;
constexpr int kThumbDurationMargin = 6;
constexpr ui::Argb kThumbDurationChip = 0x8A000000;

std::string thumbnailCss(const ui::AppPalette&) {
  return ".video-thumbnail-duration { color: white; font-size: 11px; padding: 1px 5px; "
         "border-radius: 4px; font-feature-settings: \"tnum\"; background-color: " +
         ui::cssColor(kThumbDurationChip) +
         "; }\n"
         ".video-thumbnail-local { background-color: @surface; }\n";
}

Gtk::Widget* emptyBox() {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("thumbnail-empty");
  return box;
}

Gtk::Widget* sizedBox(BoxSize size) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_size_request(size.width, size.height);
  box->get_style_context()->add_class("thumbnail-placeholder");
  return box;
}

}  // namespace

Gtk::Widget* buildImageThumbnail(const std::string& url, std::int64_t width, std::int64_t height,
                                 bool createdHere) {
  switch (chat::mediaSourceOf(url, createdHere)) {
    case chat::MediaSource::none:
      return emptyBox();
    case chat::MediaSource::localFile:
      return chat::localPicture(url, kImageThumbnailMaxWidth, -1, false);
    case chat::MediaSource::web:
      break;
  }
  const BoxSize box = imagePlaceholderSize(width, height);
  ui::CachedImageOptions o;
  o.url = url;
  o.fit = ui::BoxFit::fitWidth;
  o.decodeWidth = kImageThumbnailMaxWidth * 2;
  o.animate = true;
  o.placeholder = [box] { return sizedBox(box); };
  o.error = [box] { return sizedBox(box); };
  auto* image = Gtk::make_managed<chat::CappedImage>(std::move(o), kImageThumbnailMaxWidth);
  image->get_style_context()->add_class("image-thumbnail");
  return image;
}

Gtk::Widget* buildVideoThumbnail(const std::string& url, std::int64_t durationSeconds,
                                 bool createdHere, std::function<void()> onTap) {
  const chat::MediaSource source = chat::mediaSourceOf(url, createdHere);
  if (source == chat::MediaSource::none) return emptyBox();
  ui::ensureKitCss("files-video-thumbnail", thumbnailCss);
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->get_style_context()->add_class("video-thumbnail");
  stack->set_halign(Gtk::ALIGN_START);
  if (source == chat::MediaSource::localFile) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_size_request(kLocalVideoBoxWidth, kLocalVideoBoxHeight);
    box->get_style_context()->add_class("video-thumbnail-local");
    stack->add(*box);
  } else {
    ui::CachedImageOptions o;
    o.url = ui::appendQueryKey(url, core::kVideoFirstFrameCommand);
    o.fit = ui::BoxFit::fitWidth;
    o.placeholder = [] { return sizedBox({kLocalVideoBoxWidth, kLocalVideoBoxHeight}); };
    o.error = [] { return sizedBox({kLocalVideoBoxWidth, kLocalVideoBoxHeight}); };
    auto* frame = Gtk::make_managed<chat::CappedImage>(std::move(o), kVideoThumbnailMaxWidth);
    frame->get_style_context()->add_class("video-thumbnail-frame");
    stack->add(*frame);
    auto* sign = Gtk::make_managed<ui::PlayBadge>(kVideoPlaySignSize, kThumbPlayIcon);
    stack->add_overlay(*sign);
    stack->set_overlay_pass_through(*sign, true);
    auto* duration = Gtk::make_managed<Gtk::Label>(chat::formatVideoDuration(durationSeconds));
    duration->get_style_context()->add_class("video-thumbnail-duration");
    duration->set_halign(Gtk::ALIGN_END);
    duration->set_valign(Gtk::ALIGN_END);
    duration->set_margin_end(kThumbDurationMargin);
    duration->set_margin_bottom(kThumbDurationMargin);
    stack->add_overlay(*duration);
    stack->set_overlay_pass_through(*duration, true);
  }
  auto* tap = Gtk::make_managed<ui::TapArea>(std::move(onTap), "播放视频");
  tap->set_visible_window(false);
  stack->add_overlay(*tap);
  stack->show_all();
  return stack;
}

}  // namespace files
