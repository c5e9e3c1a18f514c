#include "ui/avatar/avatar.h"

#include "core/config/media_urls.h"
#include "ui/avatar/account_icon.h"
#include "ui/common/clip_frame.h"
#include "ui/images/network_image_view.h"

namespace ui {

namespace {

bool gStillGif = false;

NetworkImageSpec avatarSpec(const std::string& url, int size, ThumbnailSize thumb) {
  NetworkImageSpec spec;
  spec.url = avatarAddress(url);
  spec.fit = BoxFit::cover;
  spec.width = size;
  spec.height = size;
  spec.processingWidth = thumb.thumbWidth;
  spec.processingHeight = thumb.thumbHeight;
  spec.scale = kAvatarThumbnailScale;
  spec.stillGif = gifAvatarStatic();
  spec.error = [size]() -> Gtk::Widget* { return Gtk::make_managed<AccountCircleIcon>(size); };
  // Until the picture is there (a slow or unreachable host) the same icon, not an empty disc.
  spec.placeholder = spec.error;
  return spec;
}

}  // namespace

bool gifAvatarStatic() { return gStillGif; }
void setGifAvatarStatic(bool still) { gStillGif = still; }

std::string avatarAddress(const std::string& url) {
  return url.empty() ? core::defaultAvatarUrl() : url;
}

Gtk::Widget* buildAvatar(const std::string& url, int size, ThumbnailSize thumb) {
  auto* frame = Gtk::make_managed<ClipFrame>(size, size, ClipFrame::Shape::circle);
  frame->get_style_context()->add_class("avatar");
  frame->add(*Gtk::make_managed<NetworkImageView>(avatarSpec(url, size, thumb)));
  frame->set_halign(Gtk::ALIGN_CENTER);
  frame->set_valign(Gtk::ALIGN_CENTER);
  return frame;
}

void updateAvatar(Gtk::Widget& avatar, const std::string& url, int size, ThumbnailSize thumb) {
  auto* frame = dynamic_cast<ClipFrame*>(&avatar);
  auto* view = frame ? dynamic_cast<NetworkImageView*>(frame->get_child()) : nullptr;
  if (view) view->update(avatarSpec(url, size, thumb));
}

Gtk::Widget* buildAvatarImage(const std::string& url, int size, double cornerRadius) {
  auto* frame = Gtk::make_managed<ClipFrame>(size, size, ClipFrame::Shape::rounded, cornerRadius);
  frame->get_style_context()->add_class("avatar-image");
  NetworkImageSpec spec = avatarSpec(url, size, {});
  spec.filterQuality = FilterQuality::medium;
  frame->add(*Gtk::make_managed<NetworkImageView>(std::move(spec)));
  frame->set_halign(Gtk::ALIGN_CENTER);
  frame->set_valign(Gtk::ALIGN_CENTER);
  return frame;
}

}  // namespace ui
