#include "app/shell/home_overlay.h"

#include <gtkmm/widget.h>

namespace app {

const core::Provider<core::StateHolder<HomeOverlayPage>> homeOverlayProvider =
    core::stateProvider<HomeOverlayPage>("homeOverlayProvider", nullptr);

}  // namespace app
