// Shaping and showing the main window through the window-manager plugin.
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"

namespace app {

struct WindowOptions {
  int width = 1040;
  int height = 720;
  bool center = true;
  int minWidth = 800;
  int minHeight = 620;
  bool skipTaskbar = false;
  std::string title;  // empty: the runner's title stays
};

// The main window's options at start-up.
WindowOptions mainWindowOptions();

// Step 3 of the start-up: the plugin is ready for calls.
core::Task<void> initWindowManager();

// Waits until the window can be shown, leaves full screen, maximised or minimised state,
// applies the options, then awaits the callback. Failures report nothing.
core::Task<void> showMainWindow(WindowOptions options, std::function<core::Task<void>()> callback);

// Shows the window, then gives it the focus.
core::Task<void> showAndFocusWindow();

}  // namespace app
