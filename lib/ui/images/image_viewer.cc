#include "ui/images/image_viewer.h"

#include "ui/dialogs/dialog_parts.h"
#include "ui/images/zoomable_image.h"

namespace ui {

namespace {

constexpr int kViewerCloseMargin = 16;

ImageViewerMenu& viewerMenu() {
  static ImageViewerMenu menu;
  return menu;
}

}  // namespace

void setImageViewerMenu(ImageViewerMenu menu) { viewerMenu() = std::move(menu); }

ImageViewerPage::ImageViewerPage(std::vector<std::string> sources, int startIndex,
                                 std::function<void()> close, bool allowLocalFile)
    : sources_(std::move(sources)), startIndex_(startIndex) {
  get_style_context()->add_class("image-viewer");
  if (!sources_.empty()) {
    ZoomableImageOptions options;
    options.source = sources_.front();
    options.allowLocalFile = allowLocalFile;
    picture_ = Gtk::make_managed<ZoomableImage>(std::move(options));
    picture_->onTap = close;
    Gtk::Widget* shown = picture_;
    if (const ImageViewerMenu& menu = viewerMenu()) {
      if (Gtk::Widget* wrapped = menu(picture_, sources_.front(), allowLocalFile)) shown = wrapped;
    }
    shown->set_hexpand(true);
    shown->set_vexpand(true);
    add(*shown);
  }
  auto* chip = Gtk::make_managed<CloseChip>(close);
  chip->set_tooltip_text("关闭");
  chip->set_halign(Gtk::ALIGN_END);
  chip->set_valign(Gtk::ALIGN_START);
  chip->set_margin_top(kViewerCloseMargin);
  chip->set_margin_end(kViewerCloseMargin);
  add_overlay(*chip);
  show_all();
}

std::shared_ptr<DialogRoute> showImageViewer(Gtk::Widget& context, const std::string& url,
                                             bool allowLocalFile) {
  ModalOptions options;
  options.fullWindow = true;
  options.barrierColor = kViewerBackdrop;
  return pushDialog(
      context,
      [&url, allowLocalFile](DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<ImageViewerPage>(std::vector<std::string>{url}, 0, popWith(route),
                                                  allowLocalFile);
      },
      options);
}

}  // namespace ui
