#include "app/shell/startup_notice.h"

#include <gtkmm.h>

#include "app/toast/toast.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kNoticeSpacing = 8;

void addStartupNoticeCss() {
  ui::addThemeCss("startup-notice", [](const ui::AppPalette&) {
    return ".startup-notice label { font-size: 14px; }\n"
           ".startup-notice button { padding: 0 8px; min-height: 0; }\n";
  });
}

GtkWidget* buildNotice(const std::string& text, std::function<void()> retry) {
  addStartupNoticeCss();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNoticeSpacing);
  row->get_style_context()->add_class("startup-notice");
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  auto* button = Gtk::make_managed<Gtk::Button>(kStartupRetryText);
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
  showDockedNotification(kStartupNoticeKey, notice);
  g_object_unref(notice);
}

void removeStartupNotice() { removeNotification(kStartupNoticeKey); }

}  // namespace app
