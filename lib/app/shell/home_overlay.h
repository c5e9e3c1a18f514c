// The page laid over the whole home frame (community pages set and clear it); null: none.
#pragma once

#include <memory>

#include "core/state/provider.h"

namespace Gtk {
class Widget;
}

namespace app {

using HomeOverlayPage = std::shared_ptr<Gtk::Widget>;

extern const core::Provider<core::StateHolder<HomeOverlayPage>> homeOverlayProvider;

}  // namespace app
