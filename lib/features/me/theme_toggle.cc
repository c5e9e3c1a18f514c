/*
 * Reads the current mode from the container's theme holder and sets the new one on that same
 * holder, keeping nothing itself.
 */
#include "features/me/theme_toggle.h"

#include "core/state/container.h"
#include "ui/theme/theme_mode.h"

namespace me {

void toggleDarkMode(core::Container& container) {
  auto theme = container.get(ui::themeModeProvider);
  const ui::ChatThemeMode shown = theme->state();
  theme->setMode(shown == ui::ChatThemeMode::dark ? ui::ChatThemeMode::light
                                                  : ui::ChatThemeMode::dark);
}

}  // namespace me
