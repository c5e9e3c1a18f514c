// The user's theme mode as a holder of the state container.
//
//   auto mode = container.get(ui::themeModeProvider);      // ThemeModeNotifier
//   sub_ = mode->listen([this](ui::ChatThemeMode) { restyle(); });
//   ui::ToolkitThemeMode toolkit = ui::resolveThemeMode(container);  // also applies the palette
//
// The notifier starts at light and then loads the stored mode (preference "darkMode":
// 0 light, 1 dark, 2 system; missing or anything else keeps light). The appearance
// settings write the mode with setMode(), which also stores its index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "ui/theme/palette.h"

namespace core {
class Container;
class Preferences;
}  // namespace core

namespace ui {

inline constexpr const char* kDarkModeKey = "darkMode";

// What GTK's own controls follow: light, dark, or the desktop's choice.
enum class ToolkitThemeMode { light, dark, system };

class ThemeModeNotifier : public core::Notifier<ChatThemeMode> {
 public:
  ThemeModeNotifier();

  // Awaits the preferences store, keeps it, and takes the stored mode.
  core::Task<void> loadThemeMode();
  // Starts loadThemeMode as a task of the notifier (the provider does this).
  void startLoad() { spawn(loadThemeMode()); }
  // Sets the mode and stores its index under "darkMode" (when the store is loaded).
  void setMode(ChatThemeMode mode);

  const std::shared_ptr<core::Preferences>& store() const { return store_; }

 private:
  std::shared_ptr<core::Preferences> store_;
};

extern const core::Provider<ThemeModeNotifier> themeModeProvider;

// The integer stored under "darkMode", if any.
std::optional<std::int64_t> readDarkModePreference(const core::Preferences& store);

// Reads the theme mode, applies the palette for it and says what GTK should follow.
ToolkitThemeMode resolveThemeMode(core::Container& container);

}  // namespace ui
