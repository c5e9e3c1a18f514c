#include "ui/images/app_lifecycle.h"

#include <gtkmm/window.h>

#include <memory>

namespace ui {

namespace {

AppLifecycleState stateOf(Gtk::Window& window) {
  if (!window.get_mapped()) return AppLifecycleState::hidden;
  if (auto gdk = window.get_window()) {
    const auto st = gdk->get_state();
    if ((st & (Gdk::WINDOW_STATE_ICONIFIED | Gdk::WINDOW_STATE_WITHDRAWN)) != 0) {
      return AppLifecycleState::hidden;
    }
  }
  return window.is_active() ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

}  // namespace

core::StateHolder<AppLifecycleState>& appLifecycle() {
  static auto holder =
      core::makeHolder<core::StateHolder<AppLifecycleState>>(AppLifecycleState::resumed);
  return *holder;
}

void trackWindowLifecycle(Gtk::Window& window) {
  auto update = [&window] { appLifecycle().set(stateOf(window)); };
  window.signal_map().connect(update);
  window.signal_unmap().connect(update);
  window.signal_window_state_event().connect([update](GdkEventWindowState*) {
    update();
    return false;
  });
  window.property_is_active().signal_changed().connect(update);
}

}  // namespace ui
