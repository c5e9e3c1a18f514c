#include "app/shell/network_banner.h"

#include <gtkmm.h>

#include "app/toast/toast.h"

namespace app {

namespace {

constexpr int kBannerIconSize = 14;
constexpr int kBannerSpacing = 8;
constexpr char kBannerCss[] =
    ".network-banner label { color: #EF4444; font-size: 14px; }"
    ".network-banner button { padding: 0; min-height: 0; min-width: 0; }";

Glib::RefPtr<Gtk::CssProvider> bannerCss() {
  static Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kBannerCss);
    return provider;
  }();
  return css;
}

void style(Gtk::Widget& widget) {
  widget.get_style_context()->add_provider(bannerCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The row the notification shows; the overlay keeps it alive through its reference.
GtkWidget* buildBanner() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kBannerSpacing);
  row->get_style_context()->add_class("network-banner");
  style(*row);
  auto* label = Gtk::make_managed<Gtk::Label>(kNetworkBannerText);
  style(*label);
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_tooltip_text("关闭");
  style(*close);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  icon->set_pixel_size(kBannerIconSize);
  close->add(*icon);
  close->signal_clicked().connect([] { removeNotification(kNetworkBannerKey); });
  row->pack_start(*label, Gtk::PACK_SHRINK);
  row->pack_start(*close, Gtk::PACK_SHRINK);
  row->show_all();
  return GTK_WIDGET(row->gobj());
}

}  // namespace

void updateNetworkBanner(const core::ConnectionKinds& results) {
  removeNotification(kNetworkBannerKey);
  if (!core::isOffline(results)) return;
  GtkWidget* banner = buildBanner();
  g_object_ref_sink(banner);
  showDockedNotification(kNetworkBannerKey, banner);
  g_object_unref(banner);
}

}  // namespace app
