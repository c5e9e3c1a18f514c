#include "app/shell/startup_notice.h"

#include <gtkmm.h>

#include "app/toast/toast.h"

namespace app {

namespace {

constexpr int kNoticeSpacing = 8;
constexpr char kNoticeCss[] =
    ".startup-notice label { font-size: 14px; }"
    ".startup-notice button { padding: 0 8px; min-height: 0; }";

Glib::RefPtr<Gtk::CssProvider> noticeCss() {
  static Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kNoticeCss);
    return provider;
  }();
  return css;
}

void style(Gtk::Widget& widget) {
  widget.get_style_context()->add_provider(noticeCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* buildNotice(const std::string& text, std::function<void()> retry) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNoticeSpacing);
  row->get_style_context()->add_class("startup-notice");
  style(*row);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  style(*label);
  auto* button = Gtk::make_managed<Gtk::Button>(kStartupRetryText);
  style(*button);
  button->signal_clicked().connect([retry = std::move(retry)] {
    // Removing the notice frees this handler: the retry is taken out first.
    std::function<void()> again = retry;
    removeStartupNotice();
    if (again) again();
  });
  row->pack_start(*label, Gtk::PACK_SHRINK);
  row->pack_start(*button, Gtk::PACK_SHRINK);
  row->show_all();
  return GTK_WIDGET(row->gobj());
}

}  // namespace

void showStartupNotice(const std::string& text, std::function<void()> retry) {
  GtkWidget* notice = buildNotice(text, std::move(retry));
  g_object_ref_sink(notice);
  showNotification(kStartupNoticeKey, notice);
  g_object_unref(notice);
}

void removeStartupNotice() { removeNotification(kStartupNoticeKey); }

}  // namespace app
