#include "app/app_main.h"

#include <gtkmm.h>

#include "app/engine_binding.h"

namespace app {

void main() {
  Gtk::Main::init_gtkmm_internals();
  GtkWidget* view = EngineBinding::instance().view();
  if (!view) return;
  // Until the start-up sequence fills it, the view shows an empty page.
  auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  page->show();
  Glib::wrap(GTK_CONTAINER(view))->add(*page);
}

}  // namespace app
