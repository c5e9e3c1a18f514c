#include "ui/images/markdown_image.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cmath>

#include "core/config/media_urls.h"
#include "core/imagecache/media_http.h"
#include "core/imagecache/remote_file_info.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/images/image_viewer.h"
#include "ui/images/network_image_view.h"

namespace ui {

namespace {

constexpr int kPlaceholderMinHeight = 120;
constexpr int kPlaceholderIconSize = 28;

void ensureCss() {
  ensureKitCss("ui-markdown-image", [](const AppPalette&) {
    return std::string(
        ".markdown-image-placeholder { background-color: alpha(@textHint, 0.12);"
        " padding: 16px; color: @textHint; }\n"
        ".markdown-image-error { color: @danger; font-size: 13px; }\n");
  });
}

int side(const std::optional<double>& v) {
  return v && std::isfinite(*v) && *v > 0 ? static_cast<int>(std::lround(*v)) : -1;
}

}  // namespace

MarkdownImage::MarkdownImage(std::string src, std::string alt, std::optional<double> width,
                             std::optional<double> height, bool insideLink)
    : src_(std::move(src)),
      alt_(std::move(alt)),
      width_(width),
      height_(height),
      insideLink_(insideLink) {
  ensureCss();
  set_has_window(false);
  set_no_show_all(true);  // hidden until decided; a parent's show_all() does not show it
  // Only real web addresses: "http" as a mere prefix ("httpfoo:") is not one.
  isHttp_ = core::isWebAddress(src_);
  isCdn_ = isHttp_ && core::isImageCdnAddress(src_);
  if (isCdn_) {
    reveal();
  } else if (isHttp_) {
    probing_ = true;
    tasks_.spawn(probe());
  }
}

core::Task<void> MarkdownImage::probe() {
  auto head = core::fetchRemoteFileInfo(src_);
  core::RemoteFileInfo info = co_await std::move(head);
  probing_ = false;
  // An unmounted view took this task with it, so the answer lands only on a live one.
  if (info.contentType.rfind("image/", 0) == 0 && info.contentLength < kMarkdownImageMaxBytes) {
    reveal();
  }
}

void MarkdownImage::reveal() {
  show_ = true;
  const std::string src = src_;
  const int w = side(width_);
  const int h = side(height_);
  NetworkImageSpec spec;
  spec.url = src_;
  spec.fit = BoxFit::cover;
  spec.width = width_;
  spec.height = height_;
  spec.placeholder = [w, h]() -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->get_style_context()->add_class("markdown-image-placeholder");
    box->set_size_request(w, std::max(h, kPlaceholderMinHeight));
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("image-x-generic-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(kPlaceholderIconSize);
    box->set_center_widget(*icon);
    return box;
  };
  spec.error = [src]() -> Gtk::Widget* {
    auto* label = Gtk::make_managed<Gtk::Label>(kImageErrorPrefix + src);
    label->get_style_context()->add_class("markdown-image-error");
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_CHAR);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    return label;
  };
  image_ = Gtk::make_managed<NetworkImageView>(std::move(spec));
  if (insideLink_) {
    add(*image_);
  } else {
    auto* tap = Gtk::make_managed<TapArea>([this] { this->tap(); }, alt_);
    tap->add(*image_);
    add(*tap);
  }
  set_no_show_all(false);
  show_all();
  queue_resize();
}

void MarkdownImage::tap() {
  if (insideLink_ || !show_) return;
  showImageViewer(*this, src_);
}

void MarkdownImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* c = get_child(); show_ && c) c->get_preferred_width(minimum, natural);
}

void MarkdownImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* c = get_child(); show_ && c) c->get_preferred_height(minimum, natural);
}

void MarkdownImage::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* c = get_child()) c->size_allocate(allocation);
}

}  // namespace ui
