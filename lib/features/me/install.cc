#include "features/me/install.h"

#include <gtkmm/window.h>

#include "app/nav/session_reset.h"
#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "core/state/container.h"
#include "features/me/invitation.h"
#include "features/me/views/new_version_dialog.h"

namespace me {

void install() {
  // The shell's update check: the notice over the root window.
  app::shellSlots().showNewVersionDialog = [](const std::string& version,
                                              const std::string& notes) {
    app::Navigator* nav = app::navigator();
    if (Gtk::Window* window = nav ? nav->window() : nullptr) {
      showNewVersionDialog(*window, version, notes);
    }
  };
  // The invitation progress is the last account's: the next one fetches its own.
  app::addSessionResetStep(app::SessionResetStage::invitationRanking, [](core::Container& c) {
    c.discard(invitationProgressProvider);
  });
}

}  // namespace me
