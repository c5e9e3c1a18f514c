// The application's lifecycle as animated widgets see it: "resumed" in the foreground,
// "inactive" (the window lost the focus) and "hidden" (unmapped, minimised) in the
// background. Animated GIFs and the playing indicator stop in the background.
//
//   ui::trackWindowLifecycle(mainWindow);   // the shell does this once
//   sub_ = ui::appLifecycle().listen([this](ui::AppLifecycleState s) { ... });
#pragma once

#include "core/state/state_holder.h"

namespace Gtk {
class Window;
}

namespace ui {

enum class AppLifecycleState { resumed, inactive, hidden };

inline bool isForeground(AppLifecycleState s) { return s == AppLifecycleState::resumed; }

// The process-wide state; resumed until a tracked window says otherwise. Tests set it.
core::StateHolder<AppLifecycleState>& appLifecycle();

// Follows `window`: hidden while it is unmapped, withdrawn or iconified, inactive while it
// is shown without the focus, resumed while it is shown with the focus. For the window's
// lifetime.
void trackWindowLifecycle(Gtk::Window& window);

}  // namespace ui
