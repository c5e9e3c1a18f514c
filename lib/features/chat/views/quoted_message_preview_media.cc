/*
 * Measures and draws the thumbnails of quoted media. CappedImage overrides GTK's size negotiation:
 * it derives a width from the two limits and the decoded picture's aspect, then a height from that
 * width, and falls back to the base class's measures until a picture is decoded. VideoThumbnail
 * puts such an image under a play badge and a duration label for web addresses, or shows a loading
 * animation for others. In both cases a tap area on top leads through activate() to the caller's
 * callback.
 */
#include "features/chat/views/quoted_message_preview_media.h"

#include <gdkmm/pixbufanimation.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>

#include "core/log/log.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/query.h"
#include "ui/images/play_badge.h"
#include "ui/theme/assets.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

constexpr int kFrameMaxWidth = 320;
constexpr int kFrameMaxHeight = 88;
constexpr int kBadgeSize = 24;
constexpr double kPlaySignSize = 18;
constexpr int kDurationMargin = 4;
constexpr int kLoadingSize = 24;
constexpr char kLoadingAnimation[] = "images/common/loading.gif";
// The app's loading animation; a spinner of its size when the file cannot be read.
Gtk::Widget* loadingAnimation() {
  const std::string path = ui::assetPath(kLoadingAnimation);
  try {
    // The file is read before the image widget is made, so a failed load throws with no widget
    // left over and control reaches the spinner below.
    auto* image = Gtk::make_managed<Gtk::Image>(Gdk::PixbufAnimation::create_from_file(path));
    image->get_style_context()->add_class("loading-animation");
    return image;
  } catch (const Glib::Error& e) {
    core::appLog("Failed to load animation " + path + ": " + e.what().raw());
  }
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(kLoadingSize, kLoadingSize);
  spinner->start();
  return spinner;
}

std::string mediaCss(const ui::AppPalette&) {
  return ".quote-video-duration { color: white; font-size: 8px; padding: 0 3px; "
         "border-radius: 3px; background-color: @labelBackground; }\n";
}

}  // namespace

CappedImage::CappedImage(ui::CachedImageOptions options, int maxWidth, int maxHeight)
    : ui::CachedNetworkImage(std::move(options)), maxWidth_(maxWidth), maxHeight_(maxHeight) {}

bool CappedImage::proportional() const {
  // True when no size option is set and a picture with positive sides is decoded. This has to hold
  // before aspect() is used, because a height of zero would give no usable ratio.
  const ui::DecodedImage& img = image();
  return !options().height && !options().width && img.surface && img.width > 0 && img.height > 0;
}

double CappedImage::aspect() const { return static_cast<double>(image().width) / image().height; }

Gtk::SizeRequestMode CappedImage::get_request_mode_vfunc() const {
  // GTK then asks for a width first and for the height at that width second, the order in which
  // the proportions are worked out here.
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void CappedImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  ui::CachedNetworkImage::get_preferred_width_vfunc(minimum, natural);
  // A negative maxWidth_ leaves the natural width as the cap. For a 640 by 480 picture with limits
  // 320 and 88, the height limit gives 88 * 1.333, rounded to 117, which is below 320 and becomes
  // the cap.
  int cap = maxWidth_ >= 0 ? maxWidth_ : natural;
  if (proportional() && maxHeight_ >= 0) {
    cap = std::min(cap, static_cast<int>(std::lround(maxHeight_ * aspect())));
  }
  natural = std::min(natural, cap);
  // GTK requires the minimum not to exceed the natural width, so lowering the natural one has to
  // pull the minimum down too.
  minimum = std::min(minimum, natural);
}

void CappedImage::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                       int& natural) const {
  if (proportional()) {
    // Continuing that example, a width of 117 gives 87.75, rounded to 88. If the parent allots
    // more, say 300, the computed 225 is cut back to 88.
    int h = static_cast<int>(std::lround(width / aspect()));
    if (maxHeight_ >= 0) h = std::min(h, maxHeight_);
    minimum = natural = h;
    return;
  }
  ui::CachedNetworkImage::get_preferred_height_for_width_vfunc(width, minimum, natural);
  if (maxHeight_ >= 0) {
    minimum = std::min(minimum, maxHeight_);
    natural = std::min(natural, maxHeight_);
  }
}

void CappedImage::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void CappedImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minW = 0, natW = 0;
  // Asked for a height with no width, the picture answers with the height at its own natural
  // width, so both answers describe the same box.
  get_preferred_width_vfunc(minW, natW);
  get_preferred_height_for_width_vfunc(natW, minimum, natural);
}

VideoThumbnail::VideoThumbnail(const std::string& url, std::int64_t durationSeconds,
                               std::function<void()> onTap)
    : durationText_(formatVideoDuration(durationSeconds)), onTap_(std::move(onTap)) {
  ui::ensureKitCss("chat-quote-media", mediaCss);
  get_style_context()->add_class("quote-video");
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  // A tap goes through activate() and not straight to the callback, so calling activate() from
  // code has the same effect as tapping.
  auto* tap = Gtk::make_managed<ui::TapArea>([this] { activate(); }, "播放视频");
  if (url.rfind("http", 0) == 0) {
    ui::CachedImageOptions o;
    o.url = ui::appendQueryKey(url, core::kVideoFirstFrameCommand);
    o.fit = ui::BoxFit::fitWidth;
    frame_ = Gtk::make_managed<CappedImage>(std::move(o), kFrameMaxWidth, kFrameMaxHeight);
    add(*frame_);
    // An overlay takes its size from its main child and not from the widgets laid over it. This
    // minimum keeps room for the badge while the frame is smaller than that.
    set_size_request(kBadgeSize, kBadgeSize);
    auto* badge = Gtk::make_managed<ui::PlayBadge>(kBadgeSize, kPlaySignSize);
    add_overlay(*badge);
    set_overlay_pass_through(*badge, true);
    auto* duration = Gtk::make_managed<Gtk::Label>(durationText_);
    duration->get_style_context()->add_class("quote-video-duration");
    duration->set_halign(Gtk::ALIGN_END);
    duration->set_valign(Gtk::ALIGN_END);
    duration->set_margin_end(kDurationMargin);
    duration->set_margin_bottom(kDurationMargin);
    add_overlay(*duration);
    set_overlay_pass_through(*duration, true);
  } else {
    add(*loadingAnimation());
  }
  // The tap area lies over everything, so a tap anywhere on the thumbnail counts.
  add_overlay(*tap);
  show_all();
}

void VideoThumbnail::activate() {
  if (onTap_) onTap_();
}

}  // namespace chat
