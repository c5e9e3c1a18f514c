#include "ui/images/image_viewer.h"

#include <gtkmm/overlay.h>

#include "ui/dialogs/dialog_parts.h"
#include "ui/images/network_image_view.h"

namespace ui {

namespace {
constexpr int kCloseMargin = 16;
}

std::shared_ptr<DialogRoute> showImageViewer(Gtk::Widget& context, const std::string& url) {
  ModalOptions options;
  options.fullWindow = true;
  options.barrierColor = kViewerBackdrop;
  return pushDialog(
      context,
      [&url](DialogRoute& route) -> Gtk::Widget* {
        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        overlay->get_style_context()->add_class("image-viewer");
        NetworkImageSpec spec;
        spec.url = url;
        spec.fit = BoxFit::contain;
        auto* image = Gtk::make_managed<NetworkImageView>(std::move(spec));
        image->set_hexpand(true);
        image->set_vexpand(true);
        overlay->add(*image);
        auto* close = Gtk::make_managed<CloseChip>(popWith(route));
        close->set_tooltip_text("关闭");
        close->set_halign(Gtk::ALIGN_END);
        close->set_valign(Gtk::ALIGN_START);
        close->set_margin_top(kCloseMargin);
        close->set_margin_end(kCloseMargin);
        overlay->add_overlay(*close);
        return overlay;
      },
      options);
}

}  // namespace ui
