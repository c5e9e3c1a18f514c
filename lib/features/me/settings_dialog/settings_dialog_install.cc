#include "features/me/settings_dialog/settings_dialog_install.h"

#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "features/me/settings_dialog/settings_dialog.h"

namespace me {

namespace {

// With the other device settings, below the coin rows.
constexpr int kSettingsEntryOrder = 70;

}  // namespace

void installSettingsDialog() {
  app::registerDashboardEntry({"settings", kSettingsEntryOrder, "", "设置",
                               [](core::Container& container, Gtk::Window* parent) {
                                 if (parent) showSettingsDialog(*parent, container);
                               }});
}

}  // namespace me
